// A failure's message: what failed, the file or input, and why; the subject alone when it
// says what failed; the reason alone when it says it all; and none, the default.
#include "base/failure.h"

#include <gtest/gtest.h>

using kestavo::Failure;

TEST(Failure, TheMessageSaysWhatFailedOnWhatAndWhy) {
    const struct {
        Failure failure;
        const char* message;
    } cases[] = {
        {{"cannot read", "/c/satnogs.ini", "Permission denied"},
         "cannot read /c/satnogs.ini: Permission denied"},
        {{"cannot list", "the observations", "the observation list is not JSON"},
         "cannot list the observations: the observation list is not JSON"},
        {{"", "/c/satnogs.ini line 3", "not a setting (name = value)"},
         "/c/satnogs.ini line 3: not a setting (name = value)"},
        {{"", "", "cannot store lines in the archive /c/t.sqlite: the disk is full"},
         "cannot store lines in the archive /c/t.sqlite: the disk is full"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.failure.failed()) << c.message;
        EXPECT_EQ(c.failure.message(), c.message);
    }
}

TEST(Failure, NoneIsTheDefault) {
    EXPECT_FALSE(Failure().failed());
    const Failure subjectAlone{{}, "/c/satnogs.ini", {}};
    EXPECT_FALSE(subjectAlone.failed()) << "a subject alone is no failure";
}
