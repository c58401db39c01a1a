// The built-in Zmodem through a node's real telnet line: the drivers on the
// FOSSIL service with the telnet back end and its virtual modem, the caller
// a telnet client on 127.0.0.1 with lrzsz's sz or rz behind it, and the
// transfer window on the console.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/protocols/protocols.h"
#include "files/transfer/transfer.h"
#include "files/transfer/transfer_window.h"
#include "platform/input/bios_keyboard.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/session_call.h"
#include "tests/support/telnet_options.h"
#include "tests/support/zmodem_peer.h"

namespace {

// The caller's telnet client, its options as tests/support/telnet_options.h
// plays them. What the program sends reaches the peer's standard input; the
// peer's output goes to the program. When the peer ends its output, the
// client presses Enter (the drivers' pause).
class TELNETCLIENT {
public:
    TELNETCLIENT(int socket_fd, ZMPEER& peer)
        : sock(socket_fd), to_peer(peer.to_peer), from_peer(peer.from_peer),
          options([this](const unsigned char* p, size_t n) { send_all(p, n); })
    {
        peer.to_peer = peer.from_peer = -1;
        worker = std::thread([this] { run(); });
    }
    ~TELNETCLIENT()
    {
        stop = true;
        worker.join();
        close(to_peer);
    }

private:
    // All n bytes to fd (the socket or the peer's input) unless it breaks.
    void write_all(int fd, const unsigned char* p, size_t n)
    {
        write_fd_while(fd, p, n, [this] { return !stop; });
    }
    void send_all(const unsigned char* p, size_t n) { write_all(sock, p, n); }
    void from_network(const unsigned char* p, size_t n)
    {
        std::string data = options.decode(p, n);
        write_all(to_peer, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    void run()
    {
        fcntl(from_peer, F_SETFL, O_NONBLOCK);
        fcntl(to_peer, F_SETFL, O_NONBLOCK);
        unsigned char buf[65536];
        std::vector<unsigned char> out;
        bool peer_open = true;
        while (!stop) {
            pollfd p[2] = {{sock, POLLIN, 0}, {from_peer, POLLIN, 0}};
            poll(p, peer_open ? 2 : 1, 100);
            ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) from_network(buf, static_cast<size_t>(n));
            if (n == 0) break;
            if (!peer_open) {
                // The drivers drop what arrives in their settling second:
                // Enter is pressed again until the test ends.
                if (++idle_passes % 5 == 0) {
                    const unsigned char enter = '\r';
                    send_all(&enter, 1);
                }
                continue;
            }
            n = read(from_peer, buf, sizeof buf);
            if (n > 0) {
                out = TELNETOPTIONS::escape(buf, static_cast<size_t>(n));
                send_all(out.data(), out.size());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                peer_open = false;
                close(from_peer);
            }
        }
        if (peer_open) close(from_peer);
    }

    int sock, to_peer, from_peer;
    std::thread worker;
    std::atomic<bool> stop{false};
    TELNETOPTIONS options;
    int idle_passes = 0;
};

class ZmodemTelnetLine : public SessionCall {
protected:
    TEMPDIR caller;  // the caller's own directory for sz and rz
    int client = -1;

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        SessionCall::SetUp();
        use_temp_drive("zmtelnet");
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/FILES").c_str(), 0755), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        state.session.connect_rate = 115200;
        // Real time from here on: the far end is another process.
        stop_idle_clock();
        TELNETSETTINGS t;
        default_telnet_settings(&t);
        t.connect_rate = 115200;
        LINE tl = create_telnet_line(&t);
        ASSERT_TRUE(line_present(&tl));
        ASSERT_EQ(attach_fossil_line(0, tl), 0);
        ASSERT_EQ(fossil_init(0), 0);
        LINE l = fossil_service_line(0);
        uint16_t port = telnet_line_port(&l);
        ASSERT_NE(port, 0);
        client = connect_local(port);
        ASSERT_GE(client, 0);
        // The virtual modem rings; the node answers.
        ASSERT_TRUE(poll_real_until([] {
            fossil_service();
            return fossil_char_ready() != 0;
        }));
        fossil_write_block("ATA\r", 4);
        ASSERT_TRUE(poll_real_until([] {
            fossil_service();
            return fossil_no_carrier() == 0;
        }));
    }

    // Once the client runs: binary both ways, and the modem's text gone.
    void wait_binary()
    {
        ASSERT_TRUE(poll_real_until([] {
            fossil_service();
            LINE l = fossil_service_line(0);
            return telnet_line_modes(&l) == (TELNET_BINARY_IN | TELNET_BINARY_OUT);
        }));
        fossil_purge_input();
    }

    void TearDown() override
    {
        if (client >= 0) close(client);
        SessionCall::TearDown();
    }

    void write_files(const std::string& dir) { ASSERT_TRUE(write_test_files(dir)); }

    // receive_internal with no peer behind the caller, who presses Enter at
    // the pause that follows.
    int16_t receive_refused(RECVFILE** list, int16_t type, const char* path, const char* text)
    {
        std::atomic<bool> done{false};
        // Enter each time the node has written something (its refusal, then
        // the pause), until the call returns or a generous deadline passes.
        std::thread enter([&] {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done && std::chrono::steady_clock::now() < end) {
                pollfd p{client, POLLIN, 0};
                if (poll(&p, 1, 50) != 1) continue;
                char buf[4096];
                if (read(client, buf, sizeof buf) <= 0) break;
                write_socket(client, "\r");
            }
        });
        int16_t got = receive_internal(list, type, path, text);
        done = true;
        enter.join();
        return got;
    }

    // The queue of every test file sent with built-in type to the caller's
    // receiving peer (argv), which must end with every file whole.
    void expect_queue_reaches(const std::vector<std::string>& argv, int16_t type, const char* text)
    {
        write_files(root + "/FILES");
        std::vector<BATCHENTRY> entries(std::size(ZM_TEST_FILES));
        for (size_t i = 0; i < entries.size(); ++i) {
            snprintf(entries[i].entry.path, sizeof entries[i].entry.path, "C:\\FILES\\%s", ZM_TEST_FILES[i].name);
            entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
        }
        ZMPEER peer = spawn_zmodem_peer(argv, caller.path, caller.file("peer.err"));
        ASSERT_GT(peer.pid, 0);
        {
            TELNETCLIENT telnet(client, peer);
            wait_binary();
            send_internal(&entries[0], type, text, 0);
            ASSERT_TRUE(poll_real_until([&] { return waitpid(peer.pid, nullptr, WNOHANG) == peer.pid; }))
                << read_file(caller.file("peer.err"));
            peer.pid = -1;
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_TRUE(entries[i].state & BATCH_SENT) << ZM_TEST_FILES[i].name;
            EXPECT_EQ(sha256_of_file(caller.file(ZM_TEST_FILES[i].name)),
                      sha256_of_file(root + "/FILES/" + ZM_TEST_FILES[i].name))
                << ZM_TEST_FILES[i].name;
        }
    }

    // Every test file sent by the caller's peer (argv, the names follow)
    // and received with built-in type into the temporary directory.
    void expect_uploads_arrive(std::vector<std::string> argv, int16_t type, const char* text)
    {
        write_files(caller.path);
        for (const ZMTESTFILE& f : ZM_TEST_FILES) argv.push_back(f.name);
        ZMPEER peer = spawn_zmodem_peer(argv, caller.path, caller.file("peer.err"));
        ASSERT_GT(peer.pid, 0);
        RECVFILE* list = nullptr;
        int16_t got;
        {
            TELNETCLIENT telnet(client, peer);
            wait_binary();
            got = receive_internal(&list, type, nullptr, text);
            ASSERT_TRUE(poll_real_until([&] { return waitpid(peer.pid, nullptr, WNOHANG) == peer.pid; }))
                << read_file(caller.file("peer.err"));
            peer.pid = -1;
        }
        EXPECT_EQ(got, static_cast<int16_t>(std::size(ZM_TEST_FILES)));
        size_t i = 0;
        for (RECVFILE* r = list; r != nullptr; r = r->next, ++i) {
            ASSERT_LT(i, std::size(ZM_TEST_FILES));
            std::string stored = upper_name(ZM_TEST_FILES[i].name);
            EXPECT_EQ(r->name, stored);
            EXPECT_EQ(sha256_of_file(root + "/TEMP/" + stored), sha256_of_file(caller.file(ZM_TEST_FILES[i].name)))
                << ZM_TEST_FILES[i].name;
        }
        EXPECT_EQ(i, std::size(ZM_TEST_FILES));
        free_received_files(&list);
    }
};

TEST_F(ZmodemTelnetLine, TheQueueReachesRzWhole) { expect_queue_reaches({"rz", "-q"}, 6, "Zmodem"); }

TEST_F(ZmodemTelnetLine, SzUploadsArriveInTheTemporaryDirectory) { expect_uploads_arrive({"sz", "-q"}, 6, "Zmodem"); }

TEST_F(ZmodemTelnetLine, APathOutsideTheTemporaryDirectoryIsRefused)
{
    RECVFILE* list = nullptr;
    EXPECT_EQ(receive_refused(&list, 6, "C:\\FILES\\UP.BIN", "Zmodem"), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(exists("FILES/UP.BIN"));
}

TEST_F(ZmodemTelnetLine, TheCallersHangUpEndsTheTransferAtOnce)
{
    ASSERT_TRUE(write_test_file(root + "/FILES/BIG.BIN", 64 << 20, 5));
    BATCHENTRY entry{};
    snprintf(entry.entry.path, sizeof entry.entry.path, "C:\\FILES\\BIG.BIN");
    ZMPEER rz = spawn_zmodem_peer({"rz", "-q"}, caller.path, caller.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    std::thread hang_up([&] {
        // Once rz holds part of the file, the caller's connection goes.
        poll_real_until([&] {
            struct stat st;
            return stat(caller.file("BIG.BIN").c_str(), &st) == 0 && st.st_size > (1 << 20);
        });
        kill(rz.pid, SIGKILL);
        shutdown(client, SHUT_RDWR);
    });
    auto start = std::chrono::steady_clock::now();
    {
        TELNETCLIENT telnet(client, rz);
        wait_binary();
        send_internal(&entry, 6, "Zmodem", 0);
        hang_up.join();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(entry.state & BATCH_SENT);
    waitpid(rz.pid, nullptr, 0);
}

// The window as the console shows it: cells of the receive box.
class TransferWindow : public SessionCall {};

TEST_F(TransferWindow, ProgressIsDrawnAsCellsOfTheBar)
{
    ASSERT_EQ(open_transfer_window(6, 1), 0);
    WINDOW* w = win_find(transfer_window_id());
    ASSERT_NE(w, nullptr);
    show_transfer_file("C:\\TEMP\\UPLOAD.ZIP", 6400);
    advance_manual_clock(&clock, 1000);
    show_transfer_progress(6400, 1600, 100);
    show_check_kind(2);
    EXPECT_NE(row_text(w, 0).find("Zmodem receive"), std::string::npos) << row_text(w, 0);
    EXPECT_NE(row_text(w, 2).find(":UPLOAD.ZIP"), std::string::npos) << row_text(w, 2);
    EXPECT_NE(row_text(w, 3).find(":6400"), std::string::npos) << row_text(w, 3);
    EXPECT_NE(row_text(w, 4).find(":1600"), std::string::npos) << row_text(w, 4);
    EXPECT_NE(row_text(w, 5).find(":00:01:04"), std::string::npos) << row_text(w, 5);
    EXPECT_NE(row_text(w, 6).find(":00:00:48"), std::string::npos) << row_text(w, 6);
    EXPECT_NE(row_text(w, 7).find(":CRC-32"), std::string::npos) << row_text(w, 7);
    EXPECT_NE(row_text(w, 9).find(":100"), std::string::npos) << row_text(w, 9);
    // Row 14, from column 3: a quarter of the 32 cells done.
    for (int c = 0; c < PROGRESS_CELLS; ++c) {
        EXPECT_EQ(static_cast<uint8_t>(cell_char(w, 13, 2 + c)), c < 8 ? 219 : 178) << c;
        EXPECT_EQ(cell_attr(w, 13, 2 + c), 19) << c;
    }
    advance_manual_clock(&clock, 1000);
    show_transfer_progress(6400, 6400, 100);
    for (int c = 0; c < PROGRESS_CELLS; ++c) EXPECT_EQ(static_cast<uint8_t>(cell_char(w, 13, 2 + c)), 219) << c;
    close_transfer_window();
    EXPECT_EQ(transfer_window_id(), -1);
}

TEST_F(TransferWindow, AnUnknownSizeShowsBytesAndRateOnly)
{
    ASSERT_EQ(open_transfer_window(6, 0), 0);
    WINDOW* w = win_find(transfer_window_id());
    ASSERT_NE(w, nullptr);
    show_transfer_file("C:\\FILES\\A.BIN", -1);
    advance_manual_clock(&clock, 1000);
    show_transfer_progress(-1, 5000, 250);
    EXPECT_NE(row_text(w, 0).find("Zmodem send"), std::string::npos) << row_text(w, 0);
    EXPECT_NE(row_text(w, 4).find(":5000"), std::string::npos) << row_text(w, 4);
    EXPECT_EQ(row_text(w, 5).find("00:"), std::string::npos) << row_text(w, 5);
    EXPECT_NE(row_text(w, 9).find(":250"), std::string::npos) << row_text(w, 9);
    for (int c = 0; c < PROGRESS_CELLS; ++c) EXPECT_NE(static_cast<uint8_t>(cell_char(w, 13, 2 + c)), 219) << c;
    close_transfer_window();
}

}  // namespace

namespace {

// The block protocols through the same telnet line, with lrzsz's sb and rb
// behind the caller's client.
using BlockProtocolTelnetLine = ZmodemTelnetLine;

TEST_F(BlockProtocolTelnetLine, AYmodemBatchReachesRbWhole) { expect_queue_reaches({"rb", "-q"}, 4, "Ymodem batch"); }

TEST_F(BlockProtocolTelnetLine, SbUploadsArriveInTheTemporaryDirectoryByYmodemG)
{
    expect_uploads_arrive({"sb", "-q"}, 5, "Ymodem-G");
}

TEST_F(BlockProtocolTelnetLine, AnXmodemUploadIntoAFileThatExistsIsRefused)
{
    ASSERT_TRUE(write_test_file(root + "/TEMP/UP.BIN", 100, 3));
    std::string before = sha256_of_file(root + "/TEMP/UP.BIN");
    RECVFILE* list = nullptr;
    EXPECT_EQ(receive_refused(&list, 1, "C:\\TEMP\\UP.BIN", "Xmodem-CRC"), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(sha256_of_file(root + "/TEMP/UP.BIN"), before);
}

// The sysop's ESC at the node's own keyboard (a pipe here, as the terminal
// is in the node) in the middle of a block transfer through the line.
class LocalEscTelnetLine : public ZmodemTelnetLine {
protected:
    int keys[2] = {-1, -1};

    void SetUp() override
    {
        ZmodemTelnetLine::SetUp();
        ASSERT_EQ(pipe2(keys, O_CLOEXEC | O_NONBLOCK), 0);
        bios_keyboard_attach(keys[0]);
    }
    void TearDown() override
    {
        bios_keyboard_attach(-1);
        bios_flush_keys();
        if (keys[0] >= 0) close(keys[0]);
        if (keys[1] >= 0) close(keys[1]);
        ZmodemTelnetLine::TearDown();
    }

    // Once the file at path holds more than a quarter MiB, the sysop types
    // a letter (which the transfer drops) and ESC.
    std::thread press_esc_when_under_way(const std::string& path)
    {
        return std::thread([this, path] {
            poll_real_until([&] {
                struct stat st;
                return stat(path.c_str(), &st) == 0 && st.st_size > (256 << 10);
            });
            ASSERT_EQ(write(keys[1], "a\x1b", 2), 2);
        });
    }
};

TEST_F(LocalEscTelnetLine, StopsAnXmodemDownloadPartWay)
{
    ASSERT_TRUE(write_test_file(root + "/FILES/BIG.BIN", 32 << 20, 6));
    BATCHENTRY entry{};
    snprintf(entry.entry.path, sizeof entry.entry.path, "C:\\FILES\\BIG.BIN");
    ZMPEER rx = spawn_zmodem_peer({"rx", "-c", "BIG.BIN"}, caller.path, caller.file("rx.err"));
    ASSERT_GT(rx.pid, 0);
    std::thread sysop = press_esc_when_under_way(caller.file("BIG.BIN"));
    auto start = std::chrono::steady_clock::now();
    {
        TELNETCLIENT telnet(client, rx);
        wait_binary();
        send_internal(&entry, 2, "Xmodem-1K", 0);
        sysop.join();
        // The CANs tell rx to give up (the engine's own tests show it does);
        // through a loaded telnet relay it may still be waiting out its
        // retries, so it is ended once the line has been served a while.
        bool ended = poll_real_until([&] {
            fossil_service();
            return waitpid(rx.pid, nullptr, WNOHANG) == rx.pid;
        });
        if (!ended) {
            kill(rx.pid, SIGKILL);
            waitpid(rx.pid, nullptr, 0);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(entry.state & BATCH_SENT);
    EXPECT_NE(sha256_of_file(caller.file("BIG.BIN")), sha256_of_file(root + "/FILES/BIG.BIN"));
}

TEST_F(LocalEscTelnetLine, StopsAYmodemGUploadAndKeepsNoPartOfIt)
{
    ASSERT_TRUE(write_test_file(caller.file("big.bin"), 32 << 20, 8));
    ZMPEER sb = spawn_zmodem_peer({"sb", "-q", "big.bin"}, caller.path, caller.file("sb.err"));
    ASSERT_GT(sb.pid, 0);
    std::thread sysop = press_esc_when_under_way(root + "/TEMP/BIG.BIN");
    RECVFILE* list = nullptr;
    int16_t got;
    auto start = std::chrono::steady_clock::now();
    {
        TELNETCLIENT telnet(client, sb);
        wait_binary();
        got = receive_internal(&list, 5, nullptr, "Ymodem-G");
        sysop.join();
        // A streaming sb reads nothing until its file is out: it is not
        // waited for.
        kill(sb.pid, SIGKILL);
        waitpid(sb.pid, nullptr, 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_LE(got, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(exists("TEMP/BIG.BIN"));
    free_received_files(&list);
}

}  // namespace

namespace {

// The shipped outside Zmodem entry of prtcls.dat: lrzsz's sz and rz run by
// the program runner on the node's side of the same telnet line.
class OutsideProtocolTelnetLine : public ZmodemTelnetLine {
protected:
    PROTOCOL shipped_outside()
    {
        PROTOCOL p{};
        FILE* f = fopen(VL_SOURCE_DIR "/data/default/SYSTEM/prtcls.dat", "rb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return p;
        EXPECT_EQ(fseek(f, 2 + 7 * static_cast<long>(sizeof p), SEEK_SET), 0);
        EXPECT_EQ(fread(&p, sizeof p, 1, f), 1u);
        fclose(f);
        EXPECT_EQ(get_internal_protocol(&p), 0);
        return p;
    }
    void SetUp() override
    {
        ZmodemTelnetLine::SetUp();
        state.session.time_limit = 3600;
        state.session.user.online_sl = 20;
        state.session.user.flags = USERF_GUEST;
    }
};

TEST_F(OutsideProtocolTelnetLine, ADownloadThroughTheShippedEntryReachesTheCallersRz)
{
    ASSERT_TRUE(write_test_file(root + "/FILES/DOWN.BIN", 200000, 11));
    PROTOCOL p = shipped_outside();
    BATCHENTRY entry{};
    snprintf(entry.entry.path, sizeof entry.entry.path, "C:\\FILES\\DOWN.BIN");
    // A batch protocol: %1 names the download list, as the download
    // command writes it (the host path of each file, a line each), and is
    // given in DOS form as the download command gives it.
    std::ofstream(root + "/TEMP/downlist.lst") << root << "/FILES/DOWN.BIN\n";
    ZMPEER rz = spawn_zmodem_peer({"rz", "-q"}, caller.path, caller.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    int16_t code;
    {
        TELNETCLIENT telnet(client, rz);
        wait_binary();
        code = run_protocol(&p, "C:\\TEMP\\downlist.lst", 1);
        ASSERT_TRUE(poll_real_until([&] { return waitpid(rz.pid, nullptr, WNOHANG) == rz.pid; }))
            << read_file(caller.file("rz.err"));
        rz.pid = -1;
        mark_download_results(&p, code, &entry, 0);
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(entry.state & BATCH_SENT);
    EXPECT_EQ(sha256_of_file(caller.file("DOWN.BIN")), sha256_of_file(root + "/FILES/DOWN.BIN"));
}

TEST_F(OutsideProtocolTelnetLine, AnUploadThroughTheShippedEntryArrivesInTheTemporaryDirectory)
{
    ASSERT_TRUE(write_test_file(caller.file("up.bin"), 150000, 12));
    PROTOCOL p = shipped_outside();
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "up.bin"}, caller.path, caller.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    int16_t code;
    RECVFILE* list = nullptr;
    {
        TELNETCLIENT telnet(client, sz);
        wait_binary();
        code = run_protocol(&p, nullptr, 0);
        ASSERT_TRUE(poll_real_until([&] { return waitpid(sz.pid, nullptr, WNOHANG) == sz.pid; }))
            << read_file(caller.file("sz.err"));
        sz.pid = -1;
        EXPECT_EQ(scan_received_files(&p, code, &list), 0);
    }
    EXPECT_EQ(code, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "up.bin");
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(sha256_of_file(root + "/TEMP/up.bin"), sha256_of_file(caller.file("up.bin")));
    free_received_files(&list);
}

}  // namespace
