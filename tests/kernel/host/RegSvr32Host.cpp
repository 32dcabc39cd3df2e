// A program that loads the kernel library named on its command line and lets
// go of it again, the way a registration tool does. The build names it
// "RegSvr32.Exe" so that the kernel sees a registration tool's path.
#include <cstdio>

#include "platform/InprocServer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    kx::InprocServer server;
    std::string error;
    if (kx::FAILED(kx::InprocServer::Load(argv[1], server, &error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
