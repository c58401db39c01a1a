// Uploads through the real node program: a telnet caller on 127.0.0.1
// whose transfer program is lrzsz's sz, uploading with the built-in Zmodem
// from the shipped files menu; one node, and two nodes with two callers
// uploading into the same area at once.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "layouts/filearea.h"
#include "tests/session/e2e/board.h"
#include "tests/support/list_entries.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/lzh_archive.h"
#include "tests/support/real_wait.h"
#include "tests/support/telnet_options.h"
#include "tests/support/zmodem_peer.h"

namespace {

constexpr unsigned char IAC = TELNETOPTIONS::IAC;
constexpr const char* FILES_MENU = "Files ";
constexpr auto DEADLINE = std::chrono::seconds(60);

// A caller's telnet client: agrees to echo, no go-ahead and binary both
// ways at the start, strips the node's telnet commands, and can hand the
// connection to a transfer program (IAC doubled going out, undone coming
// in) until that program ends.
class TELNETCALLER {
public:
    ~TELNETCALLER()
    {
        if (fd >= 0) close(fd);
    }
    bool dial(unsigned port)
    {
        fd = connect_local(static_cast<uint16_t>(port));
        if (fd < 0) return false;
        send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15));
        return true;
    }
    void send(const std::string& bytes) { write_all(bytes.data(), bytes.size()); }
    // Waits until text arrives after the last match; the match point moves
    // past it.
    bool expect(const std::string& text)
    {
        return wait_for([&] {
            size_t at = seen.find(text, mark);
            if (at == std::string::npos) return false;
            mark = at + text.size();
            return true;
        });
    }
    // The transfer program runs on the connection until it ends; what the
    // node sent after the last match reaches it first. What the node sends
    // meanwhile is kept too, and the next expect looks from the start of
    // the transfer. Its exit status.
    int hand_to(ZMPEER& peer)
    {
        std::string early = seen.substr(mark);
        if (!early.empty() && write(peer.to_peer, early.data(), early.size()) < 0) return -1;
        bool peer_open = true;
        auto end = std::chrono::steady_clock::now() + DEADLINE;
        while (peer_open && std::chrono::steady_clock::now() < end) {
            pollfd p[2] = {{fd, POLLIN, 0}, {peer.from_peer, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) continue;
            if (p[0].revents & (POLLIN | POLLHUP)) {
                std::string data;
                if (!receive(&data)) break;
                seen += data;
                if (!data.empty() && write(peer.to_peer, data.data(), data.size()) < 0) break;
            }
            if (p[1].revents & (POLLIN | POLLHUP)) {
                char buf[16384];
                ssize_t n = read(peer.from_peer, buf, sizeof buf);
                if (n <= 0) {
                    peer_open = false;
                    break;
                }
                std::string out;
                for (ssize_t i = 0; i < n; ++i) {
                    out += buf[i];
                    if (static_cast<unsigned char>(buf[i]) == IAC) out += buf[i];
                }
                write_all(out.data(), out.size());
            }
        }
        return wait_zmodem_peer(peer);
    }
    // Waits for whichever of the texts comes first after the last match:
    // its position from 1, 0 when none came.
    int expect_first(const std::vector<std::string>& texts)
    {
        int which = 0;
        wait_for([&] {
            size_t best = std::string::npos;
            for (size_t i = 0; i < texts.size(); ++i) {
                size_t at = seen.find(texts[i], mark);
                if (at < best) {
                    best = at;
                    which = static_cast<int>(i) + 1;
                }
            }
            if (best == std::string::npos) return false;
            mark = best + texts[static_cast<size_t>(which) - 1].size();
            return true;
        });
        return which;
    }
    const std::string& text() const { return seen; }
    // The caller drops the line.
    void hang_up()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }

private:
    template <typename F>
    bool wait_for(F done)
    {
        auto end = std::chrono::steady_clock::now() + DEADLINE;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            std::string data;
            if (!receive(&data)) return done();
            seen += data;
        }
        return true;
    }
    // Reads what waits and takes the telnet commands out: false when the
    // connection closed.
    bool receive(std::string* data)
    {
        unsigned char buf[16384];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        *data += options.decode(buf, static_cast<size_t>(n));
        return true;
    }
    void write_all(const char* p, size_t n)
    {
        while (n > 0) {
            ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (w <= 0) return;
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    int fd = -1;
    std::string seen;
    size_t mark = 0;
    // The options were agreed in one go at the dial: what the node asks
    // later goes unanswered.
    TELNETOPTIONS options{[](const unsigned char*, size_t) {}};
};

class UploadCall : public BoardTest {
protected:
    std::string outbox;  // the callers' own files
    int calls = 0;       // the calls made so far

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        BoardTest::SetUp();
        lay_tree();
        outbox = root + "/callers";
        ASSERT_EQ(mkdir(outbox.c_str(), 0700), 0);
    }

    // From the connection (or from the detection line, already seen) to the
    // files menu's upload, the built-in Zmodem chosen: true at "Ready to
    // receive".
    static bool up_to_the_transfer(TELNETCALLER& c, const std::string& name, bool detecting = false,
                                   const std::string& area = "")
    {
        if (!detecting && !c.expect("Detecting ANSI/Avatar/RIP\r\n")) return false;
        c.send("\x1b[24;80R");
        if (!c.expect("\x1b[u\x1b[K")) return false;
        c.send("\x1b[24;80R");
        if (!c.expect("(Y/n)? ")) return false;
        c.send("y");
        if (!c.expect("Your name or alias: ")) return false;
        c.send(name + "\r");
        if (!c.expect("Password: ")) return false;
        c.send("secret\r");
        if (!c.expect("Main menu ") || !c.expect(")")) return false;
        c.send("f\r");
        if (!c.expect(FILES_MENU) || !c.expect(")")) return false;
        if (!area.empty()) {
            c.send(area + "\r");
            if (!c.expect(FILES_MENU) || !c.expect(")")) return false;
        }
        c.send("u\r");
        if (!c.expect("Protocol (Enter to quit): ")) return false;
        c.send("z");
        return c.expect("Start your upload now.");
    }
    // sz sends the file from the caller's own directory, and the caller
    // presses Enter at the pause after the transfer (the node has dropped
    // what came before it); sz's exit status.
    int send_with_sz(TELNETCALLER& c, const std::string& file)
    {
        ZMPEER sz = spawn_zmodem_peer({"sz", "-q", file}, outbox, outbox + "/" + file + ".err");
        if (sz.pid < 0) return -1;
        int status = c.hand_to(sz);
        if (!c.expect("Press [Enter] to continue")) return -1;
        c.send("\r");
        return status;
    }
    // Node 1 started, Uma Upload's call up to the transfer, and sz sending
    // the file.
    void upload_on_one_node(NODERUN& node, TELNETCALLER& c, const std::string& file)
    {
        ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
        ASSERT_TRUE(c.dial(node.port));
        ASSERT_TRUE(up_to_the_transfer(c, "Uma Upload")) << c.text();
        EXPECT_EQ(send_with_sz(c, file), 0) << read(outbox + "/" + file + ".err");
    }
    // From the files menu: the logoff, the node's records written, the node
    // stopped.
    void end_the_call(NODERUN& node, TELNETCALLER& c)
    {
        ASSERT_TRUE(log_off(c)) << c.text();
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);
    }
    static bool log_off(TELNETCALLER& c)
    {
        c.send("q\r");
        if (!c.expect("Main menu ") || !c.expect(")")) return false;
        c.send("g\r");
        if (!c.expect("Log off now ")) return false;
        c.send("y");
        return c.expect("Thanks for calling");
    }
    // The upload directory of file area n set in its "%d.inf", as the sysop's
    // area editor would store it.
    void set_area_dir(int n, const char* dir)
    {
        std::string path = root + "/BBS/FILEXFER/" + std::to_string(n) + ".inf";
        std::string inf = read(path);
        ASSERT_GE(inf.size(), sizeof(FILEAREA));
        FILEAREA a;
        memcpy(&a, inf.data(), sizeof a);
        memset(a.upload_path, 0, sizeof a.upload_path);
        memcpy(a.upload_path, dir, strlen(dir));
        inf.replace(0, sizeof a, reinterpret_cast<const char*>(&a), sizeof a);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << inf;
    }
    // A call of Sam Sysop that uploads file into the area chosen by keys
    // with sz, up to the files menu after it; the caller's text.
    std::string sysop_uploads(const std::string& area_keys, const std::string& file, bool listed)
    {
        NODERUN node;
        TELNETCALLER c;
        EXPECT_TRUE(start_node(node, 1)) << read(node.err_path);
        EXPECT_TRUE(c.dial(node.port));
        bool ok = up_to_the_transfer(c, "Sam Sysop", false, area_keys);
        EXPECT_TRUE(ok) << c.text();
        if (!ok) return c.text();
        EXPECT_EQ(send_with_sz(c, file), 0) << read(outbox + "/" + file + ".err");
        if (listed) {
            // A FILE_ID.DIZ gives the description, else the caller does;
            // the extended description and the file's password may follow.
            int which = 0;
            for (int q = 0; q < 4 && which != 1; ++q) {
                which =
                    c.expect_first({FILES_MENU, "Description: ", "Add extended description?", "(Enter for none): "});
                EXPECT_NE(which, 0) << c.text();
                if (which == 0) break;
                if (which == 2) c.send("Uploaded by the sysop\r");
                if (which == 3) c.send("n");
                if (which == 4) c.send("\r");
            }
        } else {
            EXPECT_TRUE(c.expect("That name cannot be used for an upload.")) << c.text();
            EXPECT_TRUE(c.expect(FILES_MENU)) << c.text();
        }
        EXPECT_TRUE(log_off(c)) << c.text();
        EXPECT_TRUE(wait_logged_off(++calls)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);
        return c.text();
    }
    std::vector<FILEENTRY> shipped_list() const { return entries_in(read(root + "/BBS/FILEXFER/0.lst")); }

    // Uploads the caller's file (in the outbox) whose archive test must fail:
    // the caller is told it is damaged and never asked for a description,
    // nothing is listed, the file is not in the area but kept whole in
    // FILES.BAD as kept (upper case), and the uploader is not credited.
    // What the caller saw is in c.
    void expect_damaged_upload_kept(TELNETCALLER& c, const std::string& file, const std::string& kept)
    {
        std::string sent = read(outbox + "/" + file);
        size_t before = shipped_list().size();
        NODERUN node;
        ASSERT_NO_FATAL_FAILURE(upload_on_one_node(node, c, file));
        ASSERT_TRUE(c.expect("The archive is damaged.")) << c.text();
        ASSERT_TRUE(c.expect(FILES_MENU)) << c.text();
        ASSERT_NO_FATAL_FAILURE(end_the_call(node, c));
        EXPECT_EQ(c.text().find("Description: "), std::string::npos);
        std::vector<FILEENTRY> v = shipped_list();
        EXPECT_EQ(v.size(), before);
        EXPECT_EQ(find_entry(v, "C:\\BBS\\FILES\\" + kept), nullptr);
        EXPECT_NE(access((root + "/BBS/FILES/" + kept).c_str(), F_OK), 0);
        EXPECT_EQ(read(root + "/BBS/FILES.BAD/" + kept), sent);
        EXPECT_EQ(uploads_of("Uma Upload"), 0);
    }
    const FILEENTRY* find_entry(const std::vector<FILEENTRY>& v, const std::string& path) const
    {
        for (const FILEENTRY& e : v)
            if (path == e.path) return &e;
        return nullptr;
    }
    uint16_t uploads_of(const std::string& alias) const
    {
        for (const USERREC& u : users())
            if (alias == u.alias) return u.uploads;
        return 0xFFFF;
    }
    // A good ZIP holding one text member, made by the real zip.
    bool make_zip(const std::string& zip, const std::string& member, const std::string& text) const
    {
        std::ofstream(outbox + "/" + member) << text;
        std::string cmd = "cd '" + outbox + "' && zip -q '" + zip + "' '" + member + "' && rm '" + member + "'";
        return std::system(cmd.c_str()) == 0;
    }
};

TEST_F(UploadCall, AZmodemUploadIsListedWithItsDescriptionAndTheUploaderCredited)
{
    add_user("Uma Upload", "secret", 20);
    ASSERT_TRUE(make_zip("tools.zip", "readme.txt", "Some handy tools for the board.\n"));
    NODERUN node;
    TELNETCALLER c;
    ASSERT_NO_FATAL_FAILURE(upload_on_one_node(node, c, "tools.zip"));
    ASSERT_TRUE(c.expect("Upload received")) << c.text();
    ASSERT_TRUE(c.expect("The file tests good.")) << c.text();
    ASSERT_TRUE(c.expect("Description: ")) << c.text();
    c.send("Handy board tools\r");
    ASSERT_TRUE(c.expect("Add extended description?")) << c.text();
    c.send("n");
    ASSERT_TRUE(c.expect(FILES_MENU)) << c.text();
    ASSERT_NO_FATAL_FAILURE(end_the_call(node, c));

    std::vector<FILEENTRY> v = shipped_list();
    const FILEENTRY* e = find_entry(v, "C:\\BBS\\FILES\\TOOLS.ZIP");
    ASSERT_NE(e, nullptr) << v.size() << " entries";
    EXPECT_STREQ(e->description, "Handy board tools");
    EXPECT_STREQ(e->uploader, "Uma Upload");
    EXPECT_EQ(e->size, static_cast<int32_t>(read(outbox + "/tools.zip").size()));
    EXPECT_EQ((e->flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT, FSTATUS_TESTED_GOOD);
    EXPECT_EQ(sha256_of_file(root + "/BBS/FILES/TOOLS.ZIP"), sha256_of_file(outbox + "/tools.zip"));
    EXPECT_EQ(uploads_of("Uma Upload"), 1);
    EXPECT_NE(read(sysfiles + "/log.asc").find("Uploaded TOOLS.ZIP"), std::string::npos);
}

TEST_F(UploadCall, AnArchiveThatFailsItsTestIsNotListedAndIsKeptAside)
{
    add_user("Uma Upload", "secret", 20);
    std::string broken = std::string("PK\x03\x04", 4) + std::string(2000, '\x55');
    std::ofstream(outbox + "/broken.zip", std::ios::binary) << broken;
    TELNETCALLER c;
    ASSERT_NO_FATAL_FAILURE(expect_damaged_upload_kept(c, "broken.zip", "BROKEN.ZIP"));
}

// Refused by its headers although the archiver's own test passes it: the
// caller is told, nothing is listed, the file is kept.
TEST_F(UploadCall, AZipWhoseMembersLeaveTheDirectoryIsRefusedAndKeptAside)
{
    add_user("Uma Upload", "secret", 20);
    std::string cmd = "cd '" + outbox +
                      "' && python3 -c \"import zipfile\n"
                      "z = zipfile.ZipFile('evil.zip', 'w')\n"
                      "z.writestr('README.TXT', 'fine')\n"
                      "z.writestr('../../etc/EVIL.TXT', 'x')\n"
                      "z.writestr('/abs/EVIL.TXT', 'x')\n"
                      "z.writestr('C:/EVIL.TXT', 'x')\n"
                      "z.close()\" && unzip -tqq evil.zip >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "unzip's test passes it";
    TELNETCALLER c;
    ASSERT_NO_FATAL_FAILURE(expect_damaged_upload_kept(c, "evil.zip", "EVIL.ZIP"));
    EXPECT_EQ(c.text().find("The file tests good"), std::string::npos);
    EXPECT_NE(access((root + "/etc/EVIL.TXT").c_str(), F_OK), 0);
    std::string log = read(sysfiles + "/log.asc");
    size_t at = log.find("Uploaded EVIL.ZIP, ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(" - Bad, kept in C:\\BBS\\FILES.BAD\\EVIL.ZIP"),
              std::string::npos)
        << log;
}

TEST_F(UploadCall, ATruncatedLzhIsRefusedAndKeptAside)
{
    add_user("Uma Upload", "secret", 20);
    std::string lzh = lzh_level0("README.TXT", std::string(1060, '\0'), "-lh5-", 0) + std::string(1, '\0');
    std::ofstream(outbox + "/cut.lzh", std::ios::binary) << lzh.substr(0, 60);
    ASSERT_EQ(std::system(("cd '" + outbox + "' && lha tq cut.lzh >/dev/null 2>&1").c_str()), 0)
        << "lha's test passes it";
    TELNETCALLER c;
    ASSERT_NO_FATAL_FAILURE(expect_damaged_upload_kept(c, "cut.lzh", "CUT.LZH"));
}

// The node is killed once the transfer is over, at the pause after it: the
// file the caller was told was received is listed when the node starts
// again.
TEST_F(UploadCall, AFileReceivedBeforeTheNodeWasKilledIsListedWhenItStartsAgain)
{
    add_user("Uma Upload", "secret", 20);
    ASSERT_TRUE(make_zip("kept.zip", "readme.txt", "Kept across a kill.\n"));
    size_t before = shipped_list().size();
    NODERUN node;
    TELNETCALLER c;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(up_to_the_transfer(c, "Uma Upload")) << c.text();
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "kept.zip"}, outbox, outbox + "/kept.zip.err");
    ASSERT_GE(sz.pid, 0);
    EXPECT_EQ(c.hand_to(sz), 0) << read(outbox + "/kept.zip.err");
    ASSERT_TRUE(c.expect("Press [Enter] to continue")) << c.text();
    ASSERT_EQ(kill(node.pid, SIGKILL), 0);
    EXPECT_EQ(wait_node_exit(node), -1);
    EXPECT_EQ(access((root + "/BBS/FILES/KEPT.ZIP").c_str(), F_OK), -1) << "not listed before the kill";

    NODERUN again;
    ASSERT_TRUE(start_node(again, 1)) << read(again.err_path);
    stop_node(again);
    std::vector<FILEENTRY> v = shipped_list();
    ASSERT_EQ(v.size(), before + 1);
    const FILEENTRY* e = find_entry(v, "C:\\BBS\\FILES\\KEPT.ZIP");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->uploader, "Uma Upload");
    EXPECT_STREQ(e->description, "Hungup during entry");
    EXPECT_EQ((e->flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT, FSTATUS_TESTED_GOOD);
    EXPECT_EQ(sha256_of_file(root + "/BBS/FILES/KEPT.ZIP"), sha256_of_file(outbox + "/kept.zip"));
    EXPECT_NE(read(sysfiles + "/errorlog.asc")
                  .find("Upload KEPT.ZIP of Uma Upload, received before the node stopped, taken in"),
              std::string::npos)
        << read(sysfiles + "/errorlog.asc");
}

// A batch of three sent at once; the caller hangs up in the editor of the
// first file's extended description: the good ARJ after it is listed as
// a hung-up upload and the damaged ZIP is kept, none is deleted.
TEST_F(UploadCall, AHangUpInTheEditorOfABatchLosesNoneOfItsFiles)
{
    add_user("Uma Upload", "secret", 20);
    std::ofstream(outbox + "/notes.txt") << std::string(2000, 'n');
    std::string cmd =
        "cd '" + outbox + "' && printf 'inside\\n' > a.txt && arj a -y good.arj a.txt >/dev/null && rm a.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string broken = std::string("PK\x03\x04", 4) + std::string(900, '\x44');
    std::ofstream(outbox + "/broken.zip", std::ios::binary) << broken;
    NODERUN node;
    TELNETCALLER c;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(up_to_the_transfer(c, "Uma Upload")) << c.text();
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "notes.txt", "good.arj", "broken.zip"}, outbox, outbox + "/sz.err");
    ASSERT_GE(sz.pid, 0);
    EXPECT_EQ(c.hand_to(sz), 0) << read(outbox + "/sz.err");
    ASSERT_TRUE(c.expect("Press [Enter] to continue")) << c.text();
    c.send("\r");
    ASSERT_TRUE(c.expect("Description: ")) << c.text();
    c.send("Notes on the board\r");
    ASSERT_TRUE(c.expect("Add extended description?")) << c.text();
    c.send("y");
    ASSERT_TRUE(c.expect("Enter your text.")) << c.text();
    c.hang_up();
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);

    std::vector<FILEENTRY> v = shipped_list();
    const FILEENTRY* notes = find_entry(v, "C:\\BBS\\FILES\\NOTES.TXT");
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->description, "Notes on the board");
    const FILEENTRY* good = find_entry(v, "C:\\BBS\\FILES\\GOOD.ARJ");
    ASSERT_NE(good, nullptr) << read(sysfiles + "/errorlog.asc");
    EXPECT_STREQ(good->description, "Hungup during entry");
    EXPECT_EQ(sha256_of_file(root + "/BBS/FILES/GOOD.ARJ"), sha256_of_file(outbox + "/good.arj"));
    EXPECT_EQ(find_entry(v, "C:\\BBS\\FILES\\BROKEN.ZIP"), nullptr);
    EXPECT_EQ(read(root + "/BBS/FILES.BAD/BROKEN.ZIP"), broken);
    EXPECT_EQ(read(sysfiles + "/errorlog.asc").find("could not be kept"), std::string::npos);
    EXPECT_EQ(uploads_of("Uma Upload"), 2);
}

TEST_F(UploadCall, TwoNodesUploadingIntoOneAreaAtOnceBothListedTheListWhole)
{
    add_user("Uma Upload", "secret", 20);
    add_user("Ned Node", "secret", 20);
    const std::string names[2] = {"first.txt", "second.txt"};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(write_test_file(outbox + "/" + names[i], 150000 + i * 777, 7 + i));
    size_t before = shipped_list().size();
    NODERUN one, two;
    ASSERT_TRUE(start_node(one, 1)) << read(one.err_path);
    ASSERT_TRUE(start_node(two, 2, one.port)) << read(two.err_path);

    TELNETCALLER callers[2];
    const char* aliases[2] = {"Uma Upload", "Ned Node"};
    std::atomic<int> at_description{0};
    bool ok[2] = {false, false};
    int sz_status[2] = {-1, -1};
    // The first caller is answered before the second dials, so each node
    // has one.
    ASSERT_TRUE(callers[0].dial(one.port));
    ASSERT_TRUE(callers[0].expect("Detecting ANSI/Avatar/RIP\r\n")) << callers[0].text();
    ASSERT_TRUE(callers[1].dial(one.port));
    auto run = [&](int i) {
        TELNETCALLER& c = callers[i];
        // The first caller's detection line was matched already.
        if (!up_to_the_transfer(c, aliases[i], i == 0)) return;
        sz_status[i] = send_with_sz(c, names[i]);
        if (!c.expect("Description: ")) return;
        // Both descriptions go in together, so both nodes append at once.
        ++at_description;
        if (!poll_real_until([&] { return at_description.load() == 2; })) return;
        c.send(std::string("Upload from ") + aliases[i] + "\r");
        if (!c.expect("Add extended description?")) return;
        c.send("n");
        if (!c.expect(FILES_MENU)) return;
        ok[i] = log_off(c);
    };
    std::thread t0(run, 0), t1(run, 1);
    t0.join();
    t1.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ok[i]) << aliases[i] << ":\n" << callers[i].text();
        EXPECT_EQ(sz_status[i], 0) << read(outbox + "/" + names[i] + ".err");
    }
    EXPECT_TRUE(wait_logged_off(2)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(one, 2)) << read(one.err_path);
    EXPECT_TRUE(wait_waiting(two, 2)) << read(two.err_path);
    stop_node(one);
    stop_node(two);

    std::string bytes = read(root + "/BBS/FILEXFER/0.lst");
    EXPECT_EQ(bytes.size() % sizeof(FILEENTRY), 0u) << "the list holds whole entries";
    std::vector<FILEENTRY> v = shipped_list();
    ASSERT_EQ(v.size(), before + 2);
    for (int i = 0; i < 2; ++i) {
        std::string upper = upper_name(names[i]);
        const FILEENTRY* e = find_entry(v, "C:\\BBS\\FILES\\" + upper);
        ASSERT_NE(e, nullptr) << upper;
        EXPECT_EQ(std::string(e->description), std::string("Upload from ") + aliases[i]);
        EXPECT_STREQ(e->uploader, aliases[i]);
        EXPECT_EQ(sha256_of_file(root + "/BBS/FILES/" + upper), sha256_of_file(outbox + "/" + names[i]));
        EXPECT_EQ(uploads_of(aliases[i]), 1);
    }
}

// The shipped Uploads area keeps its files in a directory of its own, and
// the uploader (a co-sysop) is shown no internal text: no move of the
// file, no archiver's command line, no question without its purpose.
TEST_F(UploadCall, TheShippedUploadsAreaHasItsOwnDirectoryAndTheCallerSeesNoInternalText)
{
    add_user("Sam Sysop", "secret", 255);
    ASSERT_TRUE(make_zip("novatool.zip", "file_id.diz", "A tool for novices.\n"));
    std::string seen = sysop_uploads("1", "novatool.zip", true);
    EXPECT_EQ(read(root + "/BBS/UPLOADS/NOVATOOL.ZIP"), read(outbox + "/novatool.zip"));
    EXPECT_NE(access((root + "/NOVATOOL.ZIP").c_str(), F_OK), 0) << "nothing in the data root";
    std::vector<FILEENTRY> v = entries_in(read(root + "/BBS/FILEXFER/1.lst"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].path, "C:\\BBS\\UPLOADS\\NOVATOOL.ZIP");
    EXPECT_EQ(seen.find("Moving:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("unzip"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Enter Password:"), std::string::npos) << seen;
}

// An area whose directory is the data root or the system directory takes
// no upload named as a file of the board's own: the file the board uses is
// neither replaced nor made.
TEST_F(UploadCall, AnUploadNeverReplacesOrMakesAFileOfTheBoard)
{
    add_user("Sam Sysop", "secret", 255);
    set_area_dir(1, "C:\\");
    set_area_dir(2, "C:\\BBS\\SYSFILES\\");
    std::string config = read(root + "/CONFIG.DAT");
    std::string prompts = read(sysfiles + "/PROMPTS.TXT");
    std::ofstream(outbox + "/CONFIG.DAT", std::ios::binary) << std::string(4096, 'x');
    std::ofstream(outbox + "/PROMPTS.TXT", std::ios::binary) << ":login prompt:Owned\r\n";
    std::ofstream(outbox + "/RETURN.INF", std::ios::binary) << std::string(100, 'x');
    sysop_uploads("1", "CONFIG.DAT", false);
    sysop_uploads("2", "PROMPTS.TXT", false);
    sysop_uploads("0", "RETURN.INF", false);
    EXPECT_EQ(read(root + "/CONFIG.DAT"), config);
    EXPECT_EQ(read(sysfiles + "/PROMPTS.TXT"), prompts);
    EXPECT_NE(access((root + "/BBS/FILES/RETURN.INF").c_str(), F_OK), 0);
    EXPECT_TRUE(entries_in(read(root + "/BBS/FILEXFER/1.lst")).empty());
    EXPECT_TRUE(entries_in(read(root + "/BBS/FILEXFER/2.lst")).empty());
}

// Xmodem carries no file name: the caller is asked for the name of the
// upload, in words that say so.
TEST_F(UploadCall, AnXmodemUploadAsksForTheNameOfTheUpload)
{
    add_user("Uma Upload", "secret", 20);
    NODERUN node;
    TELNETCALLER c;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(c.expect("Detecting ANSI/Avatar/RIP\r\n")) << c.text();
    c.send("\x1b[24;80R");
    ASSERT_TRUE(c.expect("\x1b[u\x1b[K")) << c.text();
    c.send("\x1b[24;80R");
    ASSERT_TRUE(c.expect("(Y/n)? ")) << c.text();
    c.send("y");
    ASSERT_TRUE(c.expect("Your name or alias: ")) << c.text();
    c.send("Uma Upload\r");
    ASSERT_TRUE(c.expect("Password: ")) << c.text();
    c.send("secret\r");
    ASSERT_TRUE(c.expect("Main menu ") && c.expect(")")) << c.text();
    c.send("f\r");
    ASSERT_TRUE(c.expect(FILES_MENU) && c.expect(")")) << c.text();
    c.send("u\r");
    ASSERT_TRUE(c.expect("Protocol (Enter to quit): ")) << c.text();
    c.send("x");
    size_t from = c.text().size();
    ASSERT_TRUE(c.expect("File name to upload: ")) << c.text();
    c.send("\r");
    ASSERT_TRUE(c.expect(FILES_MENU)) << c.text();
    EXPECT_EQ(c.text().find("download", from), std::string::npos) << c.text().substr(from);
    ASSERT_NO_FATAL_FAILURE(end_the_call(node, c));
}

// A caller who hangs up at the description question has the upload listed
// and credited all the same.
TEST_F(UploadCall, AnUploadWhoseCallEndsAtTheDescriptionIsListedAndCredited)
{
    add_user("Uma Upload", "secret", 20);
    ASSERT_TRUE(make_zip("left.zip", "readme.txt", "Left behind.\n"));
    NODERUN node;
    {
        TELNETCALLER c;
        ASSERT_NO_FATAL_FAILURE(upload_on_one_node(node, c, "left.zip"));
        ASSERT_TRUE(c.expect("Description: ")) << c.text();
    }
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    const FILEENTRY* e = nullptr;
    std::vector<FILEENTRY> v = shipped_list();
    e = find_entry(v, "C:\\BBS\\FILES\\LEFT.ZIP");
    ASSERT_NE(e, nullptr) << v.size() << " entries";
    EXPECT_STREQ(e->uploader, "Uma Upload");
    EXPECT_EQ(uploads_of("Uma Upload"), 1) << read(sysfiles + "/log.asc");
}

}  // namespace
