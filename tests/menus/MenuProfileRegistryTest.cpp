// Every class of the menu, favourite and profile commands has a handler in
// the registry of a device, under its own type name; the catalogue's rows of
// these topics are the same classes.

#include "HandlerBench.h"

#include "CatalogueTopics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace HandlerBench {
namespace {

// Written out by hand, apart from the catalogue.
const std::vector<std::string> kMenuAndProfileClasses = {
    "class Tavrenna::DravoDevice::MenuCmd",
    "class Tavrenna::DravoDevice::MenuSetCmd<int>",
    "class Tavrenna::DravoDevice::MenuSetCmd<std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> > >",
    "class Tavrenna::DravoDevice::SetMenuAction",
    "class Tavrenna::DravoDevice::WatchMenuItem",
    "class Tavrenna::DravoDevice::WatchDropDownList",
    "class Tavrenna::DravoDevice::SetAddFavorite",
    "class Tavrenna::DravoDevice::SetDeleteFavorite",
    "class Tavrenna::DravoDevice::SetFavoritesList",
    "class Tavrenna::DravoDevice::DoClearFavorites",
    "class Tavrenna::DravoDevice::GetProfileSubmenuIcons",
    "class Tavrenna::DravoDevice::WatchProfileMenuNode",
    "class Tavrenna::DravoDevice::GetProfileList",
    "class Tavrenna::DravoDevice::SetProfileCreate",
    "class Tavrenna::DravoDevice::SetProfileRename",
    "class Tavrenna::DravoDevice::SetProfileDelete",
    "class Tavrenna::DravoDevice::SetProfileRestore",
    "class Tavrenna::DravoDevice::SetProfileImportFromUsb",
    "class Tavrenna::DravoDevice::SetProfileBackupCmd",
    "class Tavrenna::DravoDevice::ProfileExportCmd",
    "class Tavrenna::DravoDevice::QueryProfileCmd",
    "class Tavrenna::DravoDevice::RestoreProfileCmd",
};

TEST(MenuProfileRegistry, EveryClassHasItsHandler)
{
    const std::set<std::string> distinct(kMenuAndProfileClasses.begin(), kMenuAndProfileClasses.end());
    ASSERT_EQ(distinct.size(), 22u);
    Bench bench;
    const auto& registry = bench.device->getCmdHandlerMap();
    for (const std::string& name : kMenuAndProfileClasses)
        EXPECT_TRUE(registry.findHandler(name)) << name;
}

TEST(MenuProfileRegistry, CatalogueRowsOfTheseTopicsAreTheListedClasses)
{
    EXPECT_EQ(cataloguedServiceClasses({"menus", "profiles"}),
              std::set<std::string>(kMenuAndProfileClasses.begin(), kMenuAndProfileClasses.end()));
}

} // namespace
} // namespace HandlerBench
