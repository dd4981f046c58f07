// Length-prefixed strings of a fixed room: longer text is cut, never wrapped.
#include "console/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::console {
namespace {

TEST(ShortString, CutsAtItsRoom) {
    const std::string long_text(100, 'x');
    const ShortString<80> s(long_text);
    EXPECT_EQ(s.size(), 80u);
    EXPECT_EQ(s.view(), long_text.substr(0, 80));

    ShortString<5> t("abc");
    // Two of the five places are free, so "de" goes in and "fg" is dropped; a further append to
    // the full string changes nothing.
    t.Append("defg");
    EXPECT_EQ(t.view(), "abcde");
    t.Append('z');
    EXPECT_EQ(t.view(), "abcde");
    t.Assign("q");
    EXPECT_EQ(t.view(), "q");
    t.Clear();
    EXPECT_TRUE(t.empty());
}

TEST(ShortString, FullRoomOf255AndDirectFill) {
    // 255 is the most a one-byte length can hold; an uncut 300 would wrap to 44.
    ShortString<255> s(std::string(300, 'y'));
    EXPECT_EQ(s.size(), 255u);
    ShortString<4> d;
    d.data()[0] = 'a';
    d.data()[1] = 'b';
    // Filling data() does not set the length, so SetLength must follow; it caps 9 at the room of
    // 4.
    d.SetLength(2);
    EXPECT_EQ(d.view(), "ab");
    d.SetLength(9);
    EXPECT_EQ(d.size(), 4u);
}

}  // namespace
}  // namespace qm::console
