// The method tables as the kernel and its callers expand them, against the
// tables transcribed by hand into tests/data/kernel/method-tables.csv.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/AutomationClasses.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// The compiled method tables are checked here in two ways: as a whole, by writing them out as text
// and comparing that with a table kept by hand, and piece by piece, for numbering, class
// identities and reserved slots. The later checks index the tables directly, which works only
// while each entry sits at its dispatch id minus one and the classes keep their order.
std::string Expanded()
{
    std::ostringstream out;
    out << "class,dispid,name,result,arguments\n";
    for (const AutomationClass& cls : AutomationClasses()) {
        for (const AutomationMethod& m : cls.methods) {
            out << cls.className << ',' << m.dispid << ',';
            if (m.IsReserved()) {
                // The two trailing commas leave result and arguments empty, so a reserved row
                // still has five columns.
                out << "reserved,,\n";
                continue;
            }
            out << m.name << ',' << AutoTypeName(m.result) << ',';
            // Empty before the first argument and a space afterwards, so the arguments share one
            // column without a leading or trailing blank.
            const char* separator = "";
            for (AutoType a : m.Arguments()) {
                out << separator << AutoTypeName(a);
                separator = " ";
            }
            out << '\n';
        }
    }
    return out.str();
}

TEST(MethodTables, EqualTheTablesTranscribedByHand)
{
    const std::string golden = kxtest::ReadFileBytes(kxtest::DataFile("kernel/method-tables.csv"));
    // Stops at an empty reference text, before a comparison that would say little about the cause.
    ASSERT_FALSE(golden.empty());
    // The comparison is byte for byte, so the line endings and the final newline of the file count
    // too.
    EXPECT_EQ(Expanded(), golden);
}

// Ids start at 1 and have no gaps, which is why unused ids need reserved entries: removing one
// would shift all the ids after it.
TEST(MethodTables, EachEntrySitsAtItsDispatchId)
{
    for (const AutomationClass& cls : AutomationClasses())
        for (std::size_t i = 0; i < cls.methods.size(); ++i)
            EXPECT_EQ(cls.methods[i].dispid, static_cast<int>(i + 1)) << cls.className;
}

TEST(MethodTables, ClassIdentities)
{
    struct Case {
        const char* className;
        const char* progId;
        const char* clsid;
        std::size_t methods;
    };
    const Case cases[] = {
        {"CDefaultSet", "KxKernel.DefaultSet", "{4AD55A42-900D-11D2-A48F-B95BECA9066C}", 8},
        {"CLibraryCutter", "KxKernel.LibraryCutter", "{8D839A59-37FF-11D2-A426-E923628E046C}", 18},
        {"CLibraryMillingMachine", "KxKernel.LibraryMillingMachine", "{4E5F0B44-6F0A-11D2-A462-E5B82F74026C}", 5},
        {"CLibraryPostProcessor", "KxKernel.LibraryPostProcessor", "{118B987C-9330-11D2-A494-C4C32371076C}", 1},
        {"CPreferenceSet", "KxKernel.PreferenceSet", "{0F9A8106-8A9F-11D2-A488-95D6C6211A6C}", 12},
        {"CProject", "KxKernel.Project", "{FDD6A651-2136-11D2-A40F-8B68A95E066C}", 154},
    };
    // Both lists are indexed together below, so their lengths must agree first.
    ASSERT_EQ(AutomationClasses().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const AutomationClass& cls = AutomationClasses()[i];
        EXPECT_STREQ(cls.className, cases[i].className);
        EXPECT_STREQ(cls.progId, cases[i].progId);
        EXPECT_EQ(GuidToString(cls.clsid), cases[i].clsid);
        EXPECT_EQ(cls.methods.size(), cases[i].methods);
        // The dispatch interface is the class id with its first group one less.
        GUID expected = cls.clsid;
        // For CDefaultSet the first group 4AD55A42 becomes 4AD55A41, and the rest of the id stays
        // the same.
        --expected.Data1;
        EXPECT_EQ(cls.iid, expected) << cls.className;
    }
}

TEST(MethodTables, ReservedIdsOfferNothingAndKeepTheNumbersAfterThem)
{
    const AutomationClass& project = AutomationClasses()[5];
    for (int id : {49, 50, 51, 52, 53, 122, 124, 143})
        EXPECT_TRUE(project.methods[id - 1].IsReserved()) << id;
    // Index 53 is id 54, the first one after the reserved run from 49 to 53. Index 143 is likewise
    // id 144, just after the reserved 143.
    EXPECT_STREQ(project.methods[53].name, "PartSetBottomlevel");
    EXPECT_STREQ(project.methods[143].name, "Shutdown");
    EXPECT_EQ(FindDispatchId(project, "shutdown"), 144);
    // The word is what the text form prints for such a slot, not a method name, so a caller must
    // not be able to look it up.
    EXPECT_EQ(FindDispatchId(project, "reserved"), DISPID_UNKNOWN);
    const AutomationClass& defaults = AutomationClasses()[0];
    EXPECT_TRUE(defaults.methods[3].IsReserved());
    EXPECT_STREQ(defaults.methods[5].name, "EditProjectInDialog");
}

} // namespace
