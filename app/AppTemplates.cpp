#include "app/AppTemplates.h"

void KxInitAppTemplates(); // the embedded templates of the program

namespace kx::app {

void UseAppTemplates()
{
    static const bool added = (KxInitAppTemplates(), true);
    (void)added;
}

} // namespace kx::app
