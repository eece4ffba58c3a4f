/*
 * Checks that typeName<T>() gives a class's namespace-qualified name, template arguments included,
 * and that dynamicTypeName reads the most-derived class through a base reference. Both are
 * expected to return references to one string per class.
 */
#include "platform/device/TypeName.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Outer::Inner {
// The virtual destructor makes Widget polymorphic, so a Widget reference can carry Gadget as its
// dynamic type.
struct Widget {
    virtual ~Widget() = default;
};
struct Gadget : Widget {};
template <typename T>
struct Box {};
} // namespace Outer::Inner

using Tavrenna::Ostrabel::Device::dynamicTypeName;
using Tavrenna::Ostrabel::Device::typeName;

TEST(TypeName, QualifiedClassInNamespace)
{
    EXPECT_EQ(typeName<Outer::Inner::Widget>(), "class Outer::Inner::Widget");
}

TEST(TypeName, TemplateInstance)
{
    EXPECT_EQ(typeName<Outer::Inner::Box<int>>(), "class Outer::Inner::Box<int>");
}

TEST(TypeName, DynamicTypeThroughBaseReference)
{
    std::unique_ptr<Outer::Inner::Widget> w = std::make_unique<Outer::Inner::Gadget>();
    EXPECT_EQ(dynamicTypeName(*w), "class Outer::Inner::Gadget");
    EXPECT_EQ(dynamicTypeName(*w), typeName<Outer::Inner::Gadget>());
}

// A class's name is worked out once; later lookups, static or dynamic, hand
// out the same text without working it out again.
TEST(TypeName, WorkedOutOncePerClass)
{
    struct Local : Outer::Inner::Widget {};
    const std::string& first = typeName<Local>();
    // The counter is read after the first lookup, so the loop's 200 lookups must leave it
    // unchanged.
    const std::size_t computed = Tavrenna::Ostrabel::Device::typeNameComputations();
    std::unique_ptr<Outer::Inner::Widget> w = std::make_unique<Local>();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(&dynamicTypeName(*w), &first);
        EXPECT_EQ(&typeName<Local>(), &first);
    }
    EXPECT_EQ(Tavrenna::Ostrabel::Device::typeNameComputations(), computed);
}
