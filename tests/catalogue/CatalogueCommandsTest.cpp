// The commands that tests/support/CatalogueCommands makes: one of every
// catalogue class, each of its own class.

#include "tests/support/CatalogueCommands.h"

#include "platform/device/TypeName.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each CMD row of the catalogue expands to one increment, so the count follows the .def file
// without naming any class.
size_t catalogueRows()
{
    size_t rows = 0;
#define CMD(space, Name, Base, decl, family, topic, kind, made, code) ++rows;
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    return rows;
}

} // namespace

TEST(CatalogueCommands, OneCommandOfEveryClassInRegistrationOrder)
{
    const auto& commands = Belvane::Testing::catalogueCommands();
    // Equal sizes mean one command per catalogue row.
    ASSERT_EQ(commands.size(), catalogueRows());
    std::set<std::string> names;
    const std::set<std::string> families = {"basic", "services", "picture", "ledwall"};
    for (const auto& entry : commands) {
        SCOPED_TRACE(entry.typeName);
        names.insert(entry.typeName);
        EXPECT_EQ(families.count(entry.family), 1u);
        const auto command = entry.make();
        ASSERT_TRUE(command);
        // The type of the built object, not of its static base, must match the entry, so make()
        // builds the named class itself.
        EXPECT_EQ(Tavrenna::Ostrabel::Device::dynamicTypeName(*command), entry.typeName);
        EXPECT_NE(entry.make(), command) << "a fresh command each time";
    }
    // The set drops repeats, so equal sizes mean no two entries share a type name.
    EXPECT_EQ(names.size(), commands.size());
    EXPECT_EQ(commands.front().typeName, "class Tavrenna::Ostrabel::Device::GetAlive");
}
