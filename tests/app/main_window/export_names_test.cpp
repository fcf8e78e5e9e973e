/*
 * Checks the text rules a screenshot's path goes through: prefix and day give the BMP path, that
 * gives the PNG path, and the BMP path ends the converter's arguments. No file is written and no
 * program started.
 */
#include "app/main_window/screenshot_export.h"

#include <gtest/gtest.h>

using namespace kestavo;

TEST(ScreenshotNames, BmpPathJoinsPrefixAndDateUnchanged) {
    const QDate july5(2014, 7, 5);
    EXPECT_EQ(bmpPathFor("/data/shots/", july5), "/data/shots/kestavo_05072014.bmp");
    // No separator is put in, so a folder needs its own closing slash. The date is day, month,
    // year with leading zeros.
    EXPECT_EQ(bmpPathFor("/data/shots", july5), "/data/shotskestavo_05072014.bmp");
    EXPECT_EQ(bmpPathFor("", july5), "kestavo_05072014.bmp");
    EXPECT_EQ(bmpPathFor("", QDate(2026, 12, 13)), "kestavo_13122026.bmp");
}

TEST(ScreenshotNames, PngPathChangesOnlyTheExtension) {
    EXPECT_EQ(pngPathFor("/home/op/bmp/kestavo_05072014.bmp"), "/home/op/bmp/kestavo_05072014.png");
    EXPECT_EQ(pngPathFor("/BMP/kestavo_05072014.bmp"), "/BMP/kestavo_05072014.png");
    EXPECT_EQ(pngPathFor("kestavo_05072014.bmp"), "kestavo_05072014.png");
}

TEST(ScreenshotNames, ConverterGetsThePathAsOneArgument) {
    const QStringList args = converterArguments("/home/op/my shots/$(rm -rf x);kestavo.bmp");
    EXPECT_EQ(args.join(' '), "-out png -transpcolor 240 240 240 -colors 256 -quiet -crop 1 92 "
                              "700 584 -D /home/op/my shots/$(rm -rf x);kestavo.bmp");
    // The joined text hides where arguments part; the count of 16 shows that the blanks in the
    // path did not split it.
    EXPECT_EQ(args.size(), 16);
    EXPECT_EQ(args.last(), "/home/op/my shots/$(rm -rf x);kestavo.bmp");
    // A path that would read as an option names the same file another way.
    EXPECT_EQ(converterArguments("-x/kestavo_05072014.bmp").last(), "./-x/kestavo_05072014.bmp");
}
