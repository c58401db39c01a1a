#include "files/archive/archives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ArchiverRecord, InitZeroFillsAndNames) {
    ARCHIVEREC r;
    memset(&r, 0x77, sizeof r);
    init_archiver_record(&r);
    EXPECT_STREQ(r.name, "An archive");
    EXPECT_STREQ(r.extension, "");
    EXPECT_EQ(r.success_code, 0);
    EXPECT_EQ(r.sfx_offset, 0);
    EXPECT_EQ(r.flags, 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = strlen("An archive"); i < sizeof r; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

struct TemplateCase {
    const char* tmpl;
    const char* a1;
    const char* a2;
    const char* want;
};

class ExpandTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ExpandTemplate, ReplacesOnlyPercentDigits) {
    const TemplateCase& c = GetParam();
    char out[ARC_CMDLINE_SIZE];
    ASSERT_EQ(expand_template(out, c.tmpl, c.a1, c.a2), 0);
    EXPECT_STREQ(out, c.want) << c.tmpl;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandTemplate,
    ::testing::Values(TemplateCase{"pkzip -a %1 %2", "C:\\F\\X.ZIP", "README", "pkzip -a C:\\F\\X.ZIP README"},
                      TemplateCase{"unzip %1", "A.ZIP", nullptr, "unzip A.ZIP"},
                      TemplateCase{"x %2%1", "1", "2", "x 21"},
                      TemplateCase{"x %3 %9", "1", "2", "x  "},
                      TemplateCase{"100%% %x %", "a", "b", "100%% %x %"},
                      TemplateCase{"q \"%1\"", "a b", nullptr, "q \"a b\""},
                      TemplateCase{"%0", "a", nullptr, "%0"},
                      TemplateCase{"", "a", "b", ""}));

TEST(ExpandTemplateLimit, TooLongFailsInsteadOfCutting) {
    char out[ARC_CMDLINE_SIZE];
    std::string arg(230, 'A');
    EXPECT_EQ(expand_template(out, "arj a %1", arg.c_str()), 0);
    EXPECT_EQ(strlen(out), 236u);
    std::string more(236, 'B');
    EXPECT_EQ(expand_template(out, "arj a %1", more.c_str()), -1);
    EXPECT_STREQ(out, "");
    std::string exact(241 - 6, 'C');
    EXPECT_EQ(expand_template(out, "arj a %1", exact.c_str()), 0);
    EXPECT_EQ(strlen(out), 241u);
}

int16_t fake_run(const char*, const char*, const char*, int16_t mode) { return static_cast<int16_t>(40 + mode); }

TEST(ArchiveCommands, RunnerReportsNotStartedUntilInstalled) {
    EXPECT_LT(run_redirected("dir", nullptr, nullptr, 1), 0);
    view_archives("1 FOO.ZIP");
    ARCHIVECMDS cmds = {};
    cmds.run_redirected = fake_run;
    install_archive_cmds(&cmds);
    EXPECT_EQ(run_redirected("dir", "view.asc", nullptr, 2), 42);
    install_archive_cmds(nullptr);
    EXPECT_LT(run_redirected("dir", nullptr, nullptr, 1), 0);
}

}  // namespace
