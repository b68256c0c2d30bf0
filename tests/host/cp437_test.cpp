#include "cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, EveryTypableByteComesBackFromItsGlyph) {
    for (int c = 0x20; c < 0x100; ++c) {
        if (c == 0x7F) continue;
        auto back = cp437::fromunicode(cp437::tounicode(static_cast<unsigned char>(c)));
        ASSERT_TRUE(back.has_value()) << c;
        EXPECT_EQ(*back, c);
    }
}

TEST(Cp437, ControlGlyphsAndControlCharactersAreNotTypable) {
    for (int c = 0; c < 0x20; ++c) {
        EXPECT_FALSE(cp437::fromunicode(cp437::tounicode(static_cast<unsigned char>(c))) && c != 0)
            << c;
        EXPECT_FALSE(cp437::fromunicode(static_cast<char32_t>(c)).has_value()) << c;
    }
    EXPECT_FALSE(cp437::fromunicode(0x7F).has_value());
    EXPECT_FALSE(cp437::fromunicode(0x2302).has_value()); // the glyph of 0x7F
    EXPECT_FALSE(cp437::fromunicode(0x9B).has_value());   // C1 CSI
    EXPECT_FALSE(cp437::fromunicode(0x20AC).has_value()); // euro sign: not in CP437
    EXPECT_FALSE(cp437::fromunicode(0x1F600).has_value());
}

TEST(Cp437, KnownGlyphs) {
    struct Case {
        unsigned char c;
        char32_t u;
    } cases[] = {{0x01, 0x263A}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x81, 0x00FC},
                 {0xB0, 0x2591}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
                 {0xE1, 0x00DF}, {0xFF, 0x00A0}, {'A', 'A'}};
    for (auto& k : cases)
        EXPECT_EQ(cp437::tounicode(k.c), k.u) << int(k.c);
    EXPECT_EQ(cp437::fromunicode(0x03B2), 0xE1); // beta typed for sharp s
}

TEST(Cp437, Utf8Forms) {
    EXPECT_EQ(cp437::toutf8("A\xC9\xCD"), "A\xE2\x95\x94\xE2\x95\x90");
    EXPECT_EQ(cp437::toutf8("\x81"), "\xC3\xBC");
    std::string s;
    cp437::appendutf8(s, 0x1F600);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}
