#include "platform/device/TypeName.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Outer::Inner {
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
