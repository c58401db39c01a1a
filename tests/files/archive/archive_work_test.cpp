// Archiver runs through the shipped archive.dat and the real Debian
// archivers: argv building, test, view, conversion, nested unpacking under
// the caps, FILE_ID.DIZ descriptions and the refusals of bad archives.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
#include "files/archive/archive_work.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "layouts/text_field.h"
#include "tests/support/session_call.h"

namespace {

// Each test runs on its own temporary drive C:, whose host directory is root. FILES holds the
// archives a test makes, TEMP receives the numbered work directories, and most tests end by
// checking that TEMP is empty again.
class ArchiveWork : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("arcwork");
        // Temporary files in their own directory, as on a real node.
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0750), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        load_numbered_prompts();
        // The definitions are the shipped ones from the source tree, so an edit to archive.dat
        // there can change what these tests see, for example the name expected in the
        // self-extractor test.
        put("archive.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/archive.dat", ""));
        put("file_ids.ctl", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/file_ids.ctl", ""));
        ASSERT_EQ(mkdir((root + "/FILES").c_str(), 0750), 0);
        // The caps live outside the fixture object. They are set here and again in TearDown so
        // that a low cap from one test, such as 1 byte, can't refuse the archives of the next.
        set_unpack_limits(UNPACK_LIMITS_DEFAULT);
    }
    void TearDown() override
    {
        set_unpack_limits(UNPACK_LIMITS_DEFAULT);
        SessionCall::TearDown();
    }
    // Runs a shell command in C:\FILES to make test archives.
    int make(const std::string& command) const
    {
        // The result is the status of the whole shell line, so one failing step in an && chain
        // makes it nonzero. Output is thrown away, and the cd happens in the child shell, leaving
        // the test's own directory alone.
        return std::system(("cd " + root + "/FILES && (" + command + ") >/dev/null 2>&1").c_str());
    }
    std::vector<std::string> error_log() const
    {
        // Splits at newlines and keeps a last line that has none: "a\nb" and "a\nb\n" both give
        // two entries.
        std::vector<std::string> out;
        std::string log = file("errorlog.asc");
        size_t pos = 0;
        while (pos < log.size()) {
            size_t nl = log.find('\n', pos);
            out.push_back(log.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }
    bool logged(const std::string& text) const
    {
        for (const std::string& l : error_log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // A miss is reported with EXPECT because gtest's ASSERT macros need a function returning void.
    // The test then goes on with whatever the record holds.
    static ARCHIVEREC archiver(const char* path, int16_t kind)
    {
        ARCHIVEREC r;
        init_archiver_record(&r);
        EXPECT_EQ(find_archiver(path, &r, kind), 0) << path;
        return r;
    }
    // process_archive of the file with the shipped ZIP definition as target.
    static int16_t convert_to_zip(char* path, uint16_t* flags)
    {
        // The two lookups report success differently: find_archiver with 0, find_pack_archiver
        // with 1. The path is both input and output, since process_archive writes the new name
        // into the caller's buffer, which must therefore be a writable array.
        ARCHIVEREC source = archiver(path, ARCCMD_UNPACK);
        ARCHIVEREC target;
        EXPECT_EQ(find_pack_archiver("ZIP", &target), 1);
        return process_archive(flags, path, nullptr, -1, source, target);
    }
    // An empty string means that no work directory was left behind. ls -A also lists names that
    // start with a dot.
    std::string work_dirs() const { return command_listing(root + "/TEMP"); }
    static std::string command_listing(const std::string& dir)
    {
        std::string out;
        FILE* p = popen(("ls -A " + dir).c_str(), "r");
        char buf[256];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        return out;
    }
};

TEST_F(ArchiveWork, TemplatesBecomeOneArgvWithHostPathsAndSafeNames)
{
    std::vector<std::string> argv;
    // A member name that starts with a dash would be read by zip as options, so it has to arrive
    // as ./-rf.
    ASSERT_EQ(build_archiver_argv("zip -q %1 %2", "C:\\FILES\\A.ZIP", "-rf", nullptr, &argv), 0);
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "zip");
    EXPECT_EQ(argv[2], root + "/FILES/A.ZIP");
    EXPECT_EQ(argv[3], "./-rf");
    // The blank and the semicolon stay inside one argument, so the name is neither split nor able
    // to start a second command. The work directory keeps its closing slash and is joined directly
    // to -o.
    ASSERT_EQ(build_archiver_argv("7z x -o%2 %1", "C:\\FILES\\a b;rm x.7z", "C:\\TEMP\\1\\", nullptr, &argv), 0);
    EXPECT_EQ(argv[2], "-o" + root + "/TEMP/1/");
    EXPECT_EQ(argv[3], root + "/FILES/a b;rm x.7z");
    put("FILES/-x.txt", "1");
    put("FILES/b.txt", "2");
    // With a host directory as fourth argument, the wildcard is replaced by the names found there.
    // Only -x.txt needs the ./ in front; b.txt is passed as it is.
    ASSERT_EQ(build_archiver_argv("zip %1 %2", "C:\\Q.ZIP", "*.*", (root + "/FILES").c_str(), &argv), 0);
    EXPECT_EQ(argv, (std::vector<std::string>{"zip", root + "/Q.ZIP", "./-x.txt", "b.txt"}));
    ASSERT_EQ(build_archiver_argv("zip -q %1 C:\\ADS\\AD.TXT", "C:\\Q.ZIP", nullptr, nullptr, &argv), 0);
    EXPECT_EQ(argv, (std::vector<std::string>{"zip", "-q", root + "/Q.ZIP", root + "/ADS/AD.TXT"}))
        << "a file the sysop names in DOS form";
    // With the name filled in, the command is 6 + 236 = 242 characters long and is refused as a
    // whole instead of being cut. An empty template is refused too.
    std::string longer(236, 'B');
    EXPECT_EQ(build_archiver_argv("arj a %1", longer.c_str(), nullptr, nullptr, &argv), -1);
    EXPECT_EQ(build_archiver_argv("", "a", nullptr, nullptr, &argv), -1);
}

TEST_F(ArchiveWork, TestAndViewThroughTheShippedDefinitions)
{
    put("FILES/README.TXT", "hello archive\n");
    ASSERT_EQ(make("zip -q GOOD.ZIP README.TXT && arj a -y GOOD.ARJ README.TXT && arc a GOOD.ARC README.TXT"), 0);
    // Three results have to stay apart: 1 for an archive that tests good, 0 for a known kind that
    // fails its test, and -1 for a file that no definition matches.
    EXPECT_EQ(test_archive("C:\\FILES\\GOOD.ZIP"), 1);
    EXPECT_EQ(test_archive("C:\\FILES\\GOOD.ARJ"), 1);
    EXPECT_EQ(test_archive("C:\\FILES\\GOOD.ARC"), 1);
    std::string z = file("FILES/GOOD.ZIP");
    // Half of the file lacks the end record, which ZIP readers need to find the central directory.
    // It still counts as an archive, hence 0 and not -1.
    put("FILES/BAD.ZIP", z.substr(0, z.size() / 2));
    EXPECT_EQ(test_archive("C:\\FILES\\BAD.ZIP"), 0);
    EXPECT_EQ(test_archive("C:\\FILES\\README.TXT"), -1);
    EXPECT_EQ(is_known_archive("C:\\FILES\\GOOD.ARJ"), 1);
    EXPECT_EQ(is_known_archive("C:\\FILES\\README.TXT"), 0);

    // The list of shown prompts grows with each view, so it is emptied before each exact
    // comparison. The ZIP and the ARJ, with one member each, must give the same three prompts.
    forget_shown();
    EXPECT_EQ(view_archive("C:\\FILES\\GOOD.ZIP"), 0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{242, 243, 244}));
    forget_shown();
    EXPECT_EQ(view_archive("C:\\FILES\\GOOD.ARJ"), 0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{242, 243, 244}));
    EXPECT_EQ(view_archive("C:\\FILES\\README.TXT"), 1);
    // An outside view command (7z l) is given the archive by its host path
    // and its listing is shown.
    ASSERT_EQ(make("7z a -bd -bso0 -bse0 GOOD.7Z README.TXT"), 0);
    // Only text sent after this point is searched, because the listings above may already have
    // sent README.TXT.
    size_t before = text_sent().size();
    EXPECT_EQ(view_archive("C:\\FILES\\GOOD.7Z"), 0);
    std::string shown = text_sent().substr(before);
    EXPECT_NE(shown.find("Scanning the drive for archives"), std::string::npos) << shown;
    EXPECT_NE(shown.find("README.TXT"), std::string::npos) << shown;
}

TEST_F(ArchiveWork, ArjConvertsToZipThroughTheShippedDefinitions)
{
    put("FILES/README.TXT", "the readme\n");
    put("FILES/PROG.C", "int main() { return 0; }\n");
    ASSERT_EQ(make("arj a -y X.ARJ README.TXT PROG.C"), 0);
    char path[ARC_PATH_SIZE] = "C:\\FILES\\X.ARJ";
    uint16_t flags = ARCPROC_INNER;
    // The extension changes from ARJ to ZIP, so the result is REPACK_NEW_NAME and path is
    // rewritten. The old archive stays on disk, and removing it is left to the caller.
    EXPECT_EQ(convert_to_zip(path, &flags), REPACK_NEW_NAME);
    EXPECT_STREQ(path, "C:\\FILES\\X.ZIP");
    EXPECT_TRUE(exists("FILES/X.ARJ"));
    ASSERT_TRUE(exists("FILES/X.ZIP"));
    EXPECT_EQ(make("unzip -tqq X.ZIP"), 0);
    FILE* p = popen(("unzip -Z1 " + root + "/FILES/X.ZIP").c_str(), "r");
    char buf[256];
    std::string names;
    while (p && fgets(buf, sizeof buf, p)) names += buf;
    if (p) pclose(p);
    // The comparison is exact, so an extra member would fail it as well. The order is the reverse
    // of the one on the arj command line above.
    EXPECT_EQ(names, "PROG.C\nREADME.TXT\n");
    EXPECT_EQ(work_dirs(), "");
    // Again: X.ZIP is there now, so nothing is packed.
    char again[ARC_PATH_SIZE] = "C:\\FILES\\X.ARJ";
    // The target name is taken, so the call fails and must leave the path as it was. A caller can
    // then go on using the old archive.
    EXPECT_EQ(convert_to_zip(again, &flags), REPACK_FAILED);
    EXPECT_STREQ(again, "C:\\FILES\\X.ARJ");
}

TEST_F(ArchiveWork, NestedZipsAreConvertedDownToTheDepthCap)
{
    // OUTER.ZIP holds L1.ARJ, which holds L2.ARJ, which holds L3.ARJ, which
    // holds L4.ARJ: with a cap of two levels below the outer one, L1 and L2
    // are opened and converted, L3 stays packed inside L2.
    put("FILES/DEEP.TXT", "at the bottom\n");
    ASSERT_EQ(make("arj a -y L4.ARJ DEEP.TXT && arj a -y L3.ARJ L4.ARJ && arj a -y L2.ARJ L3.ARJ && "
                   "arj a -y L1.ARJ L2.ARJ && zip -q OUTER.ZIP L1.ARJ && rm L1.ARJ L2.ARJ L3.ARJ L4.ARJ"),
              0);
    // Only the depth is lowered. Size and member caps keep their defaults, so they don't decide
    // the outcome.
    set_unpack_limits({UNPACK_LIMITS_DEFAULT.total_bytes, UNPACK_LIMITS_DEFAULT.members, 2});
    char path[ARC_PATH_SIZE] = "C:\\FILES\\OUTER.ZIP";
    uint16_t flags = ARCPROC_INNER;
    // The outer archive is a ZIP already and keeps its name. ARCPROC_CHANGED in the flags is then
    // what tells the caller that its contents were replaced.
    EXPECT_EQ(convert_to_zip(path, &flags), REPACK_SAME);
    EXPECT_STREQ(path, "C:\\FILES\\OUTER.ZIP");
    EXPECT_TRUE(flags & ARCPROC_CHANGED);
    // L1 is level 1, L2 level 2, and L3 would be level 3, over the cap of 2. Reaching the cap is
    // logged but doesn't fail the conversion.
    EXPECT_TRUE(logged("L3.ARJ nested deeper than 2 levels: left packed"));
    // OUTER.ZIP now holds L1.ZIP holding L2.ZIP holding L3.ARJ.
    ASSERT_EQ(
        make("mkdir o && cd o && unzip -qq ../OUTER.ZIP && unzip -qq L1.ZIP && unzip -qq L2.ZIP && ls > ../names"), 0);
    EXPECT_EQ(file("FILES/names"), "L1.ZIP\nL2.ZIP\nL3.ARJ\n");
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, UploadedZipGetsItsFileIdDizAsDescription)
{
    put("FILES/FILE_ID.DIZ", "The best game ever\r\nVersion 2\r\n");
    put("FILES/GAME.EXE", "MZ");
    ASSERT_EQ(make("zip -q GAME.ZIP FILE_ID.DIZ GAME.EXE"), 0);
    // 512 bytes already in the area's file make the append visible: the new text must start at
    // offset 512, and the entry must record that offset.
    put("0.inf", std::string(512, 'I'));
    FILEENTRY e{};
    set_text_field(e.path, "C:\\FILES\\GAME.ZIP");
    // An offset of -1 marks an entry without an extended description; any other value would make
    // describe_from_archive leave it alone.
    e.ext_desc_offset = -1;
    EXPECT_EQ(test_uploaded_archive(e.path), 1);
    EXPECT_EQ(describe_from_archive(&e, 0), 1);
    EXPECT_EQ(e.ext_desc_offset, 512);
    std::string inf = file("0.inf");
    // CR LF pairs become single newlines, and the stored text ends with an empty line and a NUL.
    // The NUL is added as a char because one inside the literal would end the string early.
    EXPECT_EQ(inf.substr(512), std::string("The best game ever\nVersion 2\n\n") + '\0');
    // An entry that has a description keeps it.
    EXPECT_EQ(describe_from_archive(&e, 0), 0);
    EXPECT_EQ(file("0.inf").size(), inf.size());
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, FileIdDizLinkedToASecretIsNeverRead)
{
    put("SECRET.DAT", "password=swordfish\n");
    // With -y zip stores the link itself. Without it zip would follow the link and pack the
    // contents of SECRET.DAT as an ordinary member, and there would be nothing to refuse.
    ASSERT_EQ(make("ln -s " + root + "/SECRET.DAT FILE_ID.DIZ && zip -q -y LINKED.ZIP FILE_ID.DIZ"), 0);
    put("0.inf", "");
    FILEENTRY e{};
    set_text_field(e.path, "C:\\FILES\\LINKED.ZIP");
    e.ext_desc_offset = -1;
    EXPECT_EQ(describe_from_archive(&e, 0), -1);
    EXPECT_EQ(e.ext_desc_offset, -1);
    EXPECT_EQ(file("0.inf"), "");
    EXPECT_TRUE(logged("LINKED.ZIP refused: a member is a link"));
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, BadArchivesAreRefusedWithTheirReason)
{
    put("FILES/A.TXT", "a\n");
    ASSERT_EQ(make("zip -q ONE.ZIP A.TXT"), 0);
    std::string z = file("FILES/ONE.ZIP");
    // The definition comes from the intact archive and serves all cases, so each refusal comes
    // from the check of the members and not from a failed lookup.
    ARCHIVEREC source = archiver("C:\\FILES\\ONE.ZIP", ARCCMD_UNPACK);

    struct CASE {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The replacement names are 5 bytes long like A.TXT, so all lengths and offsets in the headers
    // stay right and only the name is bad. The loops are needed because a ZIP holds each name
    // twice, in the local and in the central header.
    std::string dots = z, abs = z, past = z;
    for (size_t at = dots.find("A.TXT"); at != std::string::npos; at = dots.find("A.TXT", at + 1))
        dots.replace(at, 5, "../AX");
    for (size_t at = abs.find("A.TXT"); at != std::string::npos; at = abs.find("A.TXT", at + 1))
        abs.replace(at, 5, "/tmpX");
    // Bytes 16 to 19 of the end record hold the offset of the central directory, low byte first.
    // Setting the highest to 0x40 moves it to 1 GB or beyond, far past the end of this small file.
    size_t end = past.rfind(std::string("PK\x05\x06", 4));
    past[end + 19] = '\x40';
    // CUT.ZIP loses 30 bytes: the 22-byte end record and the last 8 bytes of the central
    // directory.
    CASE cases[] = {
        {"DOTS.ZIP", dots, "a member's name leaves the directory"},
        {"ABS.ZIP", abs, "a member's name leaves the directory"},
        {"PAST.ZIP", past, "damaged headers"},
        {"CUT.ZIP", z.substr(0, z.size() - 30), "damaged headers"},
    };
    for (const CASE& c : cases) {
        put(std::string("FILES/") + c.name, c.bytes);
        int16_t n = new_work_dir();
        ASSERT_GT(n, 0);
        EXPECT_EQ(unpack_into_work_dir((std::string("C:\\FILES\\") + c.name).c_str(), source, n), -1) << c.name;
        EXPECT_STREQ(last_unpack_refusal(), c.reason) << c.name;
        EXPECT_TRUE(logged(std::string(c.name) + " refused: " + c.reason)) << c.name;
        remove_work_dir(n);
    }
    EXPECT_FALSE(exists("AX"));
    // Work directories lie directly in TEMP, so a member written as ../AX would land there and
    // show up in this listing.
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, SevenZipMembersAreListedBeforeUnpacking)
{
    put("FILES/A.TXT", "a\n");
    // -snl makes 7z store the link as a link. LINK.7Z also holds an ordinary file, so one bad
    // member must be enough to refuse the whole archive.
    ASSERT_EQ(make("7z a -bso0 -bse0 GOOD.7Z A.TXT && ln -s " + root +
                   "/archive.dat LINK && 7z a -snl -bso0 -bse0 LINK.7Z A.TXT LINK"),
              0);
    ARCHIVEREC source = archiver("C:\\FILES\\GOOD.7Z", ARCCMD_UNPACK);
    int16_t n = new_work_dir();
    ASSERT_EQ(unpack_into_work_dir("C:\\FILES\\GOOD.7Z", source, n), 0) << last_unpack_refusal();
    EXPECT_EQ(file("TEMP/" + std::to_string(n) + "/A.TXT"), "a\n");
    remove_work_dir(n);
    n = new_work_dir();
    EXPECT_EQ(unpack_into_work_dir("C:\\FILES\\LINK.7Z", source, n), -1);
    EXPECT_STREQ(last_unpack_refusal(), "a member is a link");
    remove_work_dir(n);
    // A.TXT unpacks to 2 bytes, one over this cap, so the archive accepted above is now refused
    // for its size alone.
    set_unpack_limits({1, 100, 3});
    n = new_work_dir();
    EXPECT_EQ(unpack_into_work_dir("C:\\FILES\\GOOD.7Z", source, n), -1);
    EXPECT_STREQ(last_unpack_refusal(), "unpacked size over the cap");
    remove_work_dir(n);
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, TenThousandMembersStopAtTheMemberCap)
{
    ASSERT_EQ(
        make("mkdir many && cd many && seq 1 10000 | sed 's/^/F/' | xargs touch && zip -q ../MANY.ZIP . -r -i 'F*'"),
        0);
    // The default caps apply here, and the member cap lies below 10000. The files are empty, so
    // the size cap can't be what stops the unpacking.
    ARCHIVEREC source = archiver("C:\\FILES\\MANY.ZIP", ARCCMD_UNPACK);
    int16_t n = new_work_dir();
    EXPECT_EQ(unpack_into_work_dir("C:\\FILES\\MANY.ZIP", source, n), -1);
    EXPECT_STREQ(last_unpack_refusal(), "too many members");
    remove_work_dir(n);
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, ArchiveThatInflatesPastTheCapIsStopped)
{
    // 64 MB of zeros packs to some 60 KB; with a cap of 8 MB the declared
    // size is refused before anything runs, and with the sizes in the
    // headers made small the archiver is stopped at the cap while it writes.
    ASSERT_EQ(make("head -c 67108864 /dev/zero > ZEROS.BIN && zip -q BOMB.ZIP ZEROS.BIN && rm ZEROS.BIN"), 0);
    // 8 << 20 is 8388608 bytes, an eighth of the 67108864 that ZEROS.BIN unpacks to.
    set_unpack_limits({8u << 20, 100, 3});
    ARCHIVEREC source = archiver("C:\\FILES\\BOMB.ZIP", ARCCMD_UNPACK);
    int16_t n = new_work_dir();
    EXPECT_EQ(unpack_into_work_dir("C:\\FILES\\BOMB.ZIP", source, n), -1);
    EXPECT_STREQ(last_unpack_refusal(), "unpacked size over the cap");
    std::string z = file("FILES/BOMB.ZIP");
    // The uncompressed size in the local header (offset 22) and in the
    // central header (offset 24) both say 1000 bytes.
    std::string small("\xE8\x03\x00\x00", 4);
    // Four bytes replace four, so the offsets in the archive stay valid and only the declared size
    // is false.
    z.replace(22, 4, small);
    size_t central = z.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    z.replace(central + 24, 4, small);
    put("FILES/LIAR.ZIP", z);
    EXPECT_EQ(unpack_into_work_dir("C:\\FILES\\LIAR.ZIP", source, n), -1);
    EXPECT_STREQ(last_unpack_refusal(), "unpacked size over the cap");
    struct stat st;
    // The partly written member must be gone as soon as the call returns, before the work
    // directory is removed, so that no later step can take it for a complete file.
    EXPECT_NE(stat((root + "/TEMP/" + std::to_string(n) + "/ZEROS.BIN").c_str(), &st), 0);
    remove_work_dir(n);
    EXPECT_EQ(work_dirs(), "");
}

TEST_F(ArchiveWork, SelfExtractorIsFoundByItsSignature)
{
    // A DOS program image of 3 pages with 100 bytes in the last (1124
    // bytes), followed by a ZIP archive.
    put("FILES/A.TXT", "a\n");
    ASSERT_EQ(make("zip -q PART.ZIP A.TXT"), 0);
    std::string image(1124, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The header fields are little-endian words and only their low bytes are needed: 100 bytes in
    // the last page and 3 pages give 2 * 512 + 100 = 1124, the offset where the ZIP starts.
    image[2] = 100;
    image[4] = 3;
    put("FILES/SETUP.EXE", image + file("FILES/PART.ZIP"));
    ARCHIVEREC r;
    ASSERT_EQ(find_archiver_by_signature("C:\\FILES\\SETUP.EXE", &r, ARCCMD_UNPACK), 1);
    EXPECT_STREQ(r.name, "Zip self-extractor");
    // The misses differ: -2 for a file that doesn't begin with MZ, 0 for a program with nothing
    // behind its image.
    EXPECT_EQ(find_archiver_by_signature("C:\\FILES\\PART.ZIP", &r, ARCCMD_UNPACK), -2);
    put("FILES/PLAIN.EXE", image);
    EXPECT_EQ(find_archiver_by_signature("C:\\FILES\\PLAIN.EXE", &r, ARCCMD_UNPACK), 0);
    EXPECT_EQ(find_archiver("C:\\FILES\\PLAIN.EXE", &r, ARCCMD_UNPACK), -1);
    uint8_t bytes[SFX_SIGNATURE_MAX];
    // A doubled # stands for the character itself and #3# for the byte with value 3, so eight
    // characters of text become five bytes.
    ASSERT_EQ(parse_sfx_signature("PK##x#3#", bytes), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string("PK#x\x03", 5));
}

TEST_F(ArchiveWork, ExitCodeJudgementAndVirusErrorlevels)
{
    ARCHIVEREC r;
    init_archiver_record(&r);
    // A success code of -1 accepts each exit status from 0 to 255, but not -1, which no exited
    // process can return.
    r.success_code = -1;
    for (int code = 0; code < 256; ++code) EXPECT_TRUE(archiver_succeeded(r, code));
    EXPECT_FALSE(archiver_succeeded(r, -1));
    r.success_code = 0;
    EXPECT_FALSE(archiver_succeeded(r, 1));
    put("FILES/X", "x");
    // The quotes keep "exit 3" together as one argument for sh -c.
    set_text_field(state.config.virus_scanner, "sh -c \"exit 3\" %1");
    state.config.virus_errorlevel = -3;
    EXPECT_EQ(virus_scan_file("C:\\FILES\\X"), 1);
    state.config.virus_errorlevel = 0;
    EXPECT_EQ(virus_scan_file("C:\\FILES\\X"), 1);
    set_text_field(state.config.virus_scanner, "true %1");
    EXPECT_EQ(virus_scan_file("C:\\FILES\\X"), 0);
    // At level 0 an exit status of 0 means no virus; at -256 the same status counts as one.
    state.config.virus_errorlevel = -256;
    EXPECT_EQ(virus_scan_file("C:\\FILES\\X"), 1);
    set_text_field(state.config.virus_scanner, "no-such-scanner-here %1");
    // A scanner that can't be started gives -1, so it is mistaken neither for a pass (0) nor for a
    // find (1).
    EXPECT_EQ(virus_scan_file("C:\\FILES\\X"), -1);
}

}  // namespace
