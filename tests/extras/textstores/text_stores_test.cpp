// The personal text stores with a user base on drive C: and an editor
// stand-in that writes msgtmp as a caller would.
#include "extras/textstores/text_stores.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extras/settings/user_settings.h"
#include "layouts/prompt_numbers.h"
#include "layouts/userrec.h"
#include "platform/host/host_clock.h"
#include "platform/host/liveness_lock.h"
#include "session/providers/message_base.h"
#include "session/users/users.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "tests/support/editor_stand_in.h"
#include "tests/support/forked_nodes.h"
#include "tests/support/holder_process.h"
#include "tests/support/member_board.h"
#include "tests/support/session_call.h"

namespace {

class TextStores : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("stores");
        open_member_board(state, root);
        load_numbered_prompts();
        install_editor_stand_in(root + "/TMP");
    }
    void TearDown() override
    {
        // The user base is closed before the session and the drive it lies on.
        close_member_board();
        SessionCall::TearDown();
    }

    // Taken from the bytes of the user file, so the tests see the offsets that were really stored.
    USERREC record(long index) const { return user_record(file("SYS/USERREC"), index); }
    // Stores a record directly, for offsets that no save would produce.
    void write_record(long index, const USERREC& u)
    {
        RECFILE uf{};
        ASSERT_EQ(open_user_file(&uf, "r+b"), 0);
        ASSERT_EQ(recfile_write(&uf, index, &u), 0);
        close_user_file(&uf);
    }

    // The member at index saves text as the kind's text.
    void save(long index, int kind, const std::string& text)
    {
        // A fresh copy, dropped after the call; the tests read the new offset back from the user
        // file. An empty text plays a caller who abandons the edit.
        USERREC u = record(index);
        editor_stand_in.writes = text;
        save_stored_text(&u, kind, index);
    }

    int shown(int prompt)
    {
        int n = 0;
        // The comparison adds 1 for each match. forget_shown() starts the count afresh.
        for (int p : shown_prompts()) n += p == prompt;
        return n;
    }
};

TEST_F(TextStores, TheFirstTextLandsBehindTheFillerByte)
{
    long ann = add_member("Ann", nullptr);
    save(ann, TEXT_SIGNATURE, "Ann of the Lighthouse\n");
    // The filler byte keeps offset 0 free to mean no text, so the first text starts at 1.
    EXPECT_EQ(record(ann).sig_offset, 1u);
    std::string store = file("SYS/signs");
    // One filler byte, 22 of text with its line feed and the closing NUL: 24 in all.
    ASSERT_EQ(store.size(), 1 + 22 + 1u);
    EXPECT_EQ(store.substr(1), std::string("Ann of the Lighthouse\n") + '\0');
    EXPECT_EQ(shown(PROMPT_SIG_SAVED), 1);
    EXPECT_FALSE(exists("TMP/msgtmp"));
    // A new text starts from nothing.
    EXPECT_EQ(editor_stand_in.saw, "");
}

TEST_F(TextStores, EveryKindHasItsStoreFieldAndPrompt)
{
    long ann = add_member("Ann", nullptr);
    // The pointer to member lets one loop check a different offset field for each kind.
    struct KIND {
        int kind;
        const char* file;
        uint32_t USERREC::*field;
        int prompt;
    };
    // The real-name signature has a store and a field of its own but shares its prompt with the
    // plain signature.
    const KIND kinds[] = {
        {TEXT_SIGNATURE, "SYS/signs", &USERREC::sig_offset, PROMPT_SIG_SAVED},
        {TEXT_ANNOUNCEMENT, "SYS/anns", &USERREC::ann_offset, PROMPT_ANN_SAVED},
        {TEXT_RESUME, "SYS/resumes", &USERREC::resume_offset, PROMPT_RES_SAVED},
        {TEXT_REAL_NAME_SIGNATURE, "SYS/rsigns", &USERREC::rsig_offset, PROMPT_SIG_SAVED},
    };
    for (const KIND& k : kinds) {
        SCOPED_TRACE(k.file);
        // Without this the last pass would count 2, since the first one showed the same prompt.
        forget_shown();
        // Each kind saves its own file name, so a text that landed in the wrong store would show.
        save(ann, k.kind, std::string(k.file) + "\n");
        EXPECT_EQ(record(ann).*k.field, 1u);
        EXPECT_EQ(file(k.file), std::string("C") + k.file + "\n" + '\0');
        EXPECT_EQ(shown(k.prompt), 1);
    }
}

TEST_F(TextStores, TheCallersSignatureIsWhatTheEditorsAppend)
{
    long ann = add_member("Ann", nullptr);
    save(ann, TEXT_SIGNATURE, "Ann of the Lighthouse\n");
    save(ann, TEXT_REAL_NAME_SIGNATURE, "Ann Keeper\n");
    // The signature is looked up through the session's copy of the record, so that is taken after
    // both saves. The argument 0 asks for the plain signature and 1 for the real-name one.
    state.session.user = record(ann);
    EXPECT_EQ(caller_stored_signature(0), "Ann of the Lighthouse\n");
    EXPECT_EQ(caller_stored_signature(1), "Ann Keeper\n");
    state.session.user.sig_offset = 0;
    EXPECT_EQ(caller_stored_signature(0), "") << "no text, no signature";
}

TEST_F(TextStores, ASecondVersionIsAppendedAndThePackKeepsOnlyIt)
{
    long ann = add_member("Ann", nullptr);
    save(ann, TEXT_SIGNATURE, "first\n");
    save(ann, TEXT_SIGNATURE, "second version\n");
    // The editor was handed the current text to change.
    EXPECT_EQ(editor_stand_in.saw, "first\n");
    EXPECT_EQ(editor_stand_in.flags, 0x10);
    // "first\n" and its NUL take 7 bytes, so the second text starts at 1 + 7 = 8. The old one
    // stays in the store as dead space until a pack: 1 + 7 + 16 = 24 bytes.
    EXPECT_EQ(record(ann).sig_offset, 1u + 7);
    EXPECT_EQ(file("SYS/signs").size(), 1 + 7 + 16u);
    pack_text_store(1);
    EXPECT_EQ(file("SYS/signs"), std::string("C") + "second version\n" + '\0');
    EXPECT_EQ(record(ann).sig_offset, 1u);
    // The pack's working file must not stay behind.
    EXPECT_FALSE(exists("SYS/packit.dft"));
}

TEST_F(TextStores, ThePackFollowsTheUserFileAndDropsOffsetsPastTheEnd)
{
    long ann = add_member("Ann", nullptr);
    long bob = add_member("Bob", nullptr);
    long cy = add_member("Cy", nullptr);
    // Bob saves before and after Ann, so the store holds a dead text and an order unlike that of
    // the user file.
    save(bob, TEXT_ANNOUNCEMENT, "bob's\n");
    save(ann, TEXT_ANNOUNCEMENT, "ann's\n");
    save(bob, TEXT_ANNOUNCEMENT, "bob's again\n");
    USERREC c = record(cy);
    // Far past the end of the store, as a damaged record might have it.
    c.ann_offset = 5000;
    write_record(cy, c);
    pack_text_store(2);
    // The texts now stand in the order of the user records. Ann's 6 bytes and NUL put Bob's at 1 +
    // 7 = 8, and the offset of Cy, which led nowhere, becomes 0.
    EXPECT_EQ(file("SYS/anns"), std::string("C") + "ann's\n" + '\0' + "bob's again\n" + '\0');
    EXPECT_EQ(record(ann).ann_offset, 1u);
    EXPECT_EQ(record(bob).ann_offset, 8u);
    EXPECT_EQ(record(cy).ann_offset, 0u);
    std::string text;
    ASSERT_EQ(read_stored_text(TEXT_ANNOUNCEMENT, record(bob).ann_offset, &text), 0);
    EXPECT_EQ(text, "bob's again\n");
}

TEST_F(TextStores, ThePackMovesTheCallersOwnCopyToo)
{
    long ann = add_member("Ann", nullptr);
    add_member("Bob", nullptr);
    // Index 1 is Bob. His text takes 5 bytes, so Ann's starts at 6 and the pack really has to move
    // it to 1.
    save(1, TEXT_RESUME, "bob\n");
    save(ann, TEXT_RESUME, "ann\n");
    state.session.user = record(ann);
    pack_text_store(3);
    // A caller who is online keeps a copy of the record; left alone, it would still point to the
    // place before the pack.
    EXPECT_EQ(state.session.user.resume_offset, record(ann).resume_offset);
    EXPECT_EQ(state.session.user.resume_offset, 1u);
}

TEST_F(TextStores, RunsOfPlaceholderLinesGoToTheirOwnFiles)
{
    long ann = add_member("Ann", nullptr);
    // Lines that begin with 0x01 are the placeholders. One and two are neighbours and form a
    // single run, three is a run by itself.
    save(ann, TEXT_SIGNATURE, "top\n\x01one\n\x01two\nmiddle\n\x01three\nend\n");
    editor_stand_in.writes = "kept\n";
    save(ann, TEXT_SIGNATURE, "kept\n");
    // Each run reaches the editor as one line, 0x01 and the run's number, while its lines wait
    // unchanged in 1.tmp and 2.tmp. The literals are split because the digits would otherwise join
    // the \x01 escape.
    EXPECT_EQ(editor_stand_in.saw, "top\n\x01"
                                   "1\nmiddle\n\x01"
                                   "2\nend\n");
    EXPECT_EQ(file("TMP/1.tmp"), "\x01one\n\x01two\n");
    EXPECT_EQ(file("TMP/2.tmp"), "\x01three\n");
}

TEST_F(TextStores, AnAbandonedTextChangesNothing)
{
    long ann = add_member("Ann", nullptr);
    save(ann, TEXT_SIGNATURE, "mine\n");
    forget_shown();
    save(ann, TEXT_SIGNATURE, "");
    // Offset and size are those of the first save: "mine\n" and its NUL after the filler byte.
    EXPECT_EQ(record(ann).sig_offset, 1u);
    EXPECT_EQ(file("SYS/signs").size(), 1 + 6u);
    EXPECT_EQ(shown(PROMPT_SIG_SAVED), 0);
}

TEST_F(TextStores, WithoutAnEditorTheOldTextIsNotStoredAgain)
{
    long ann = add_member("Ann", nullptr);
    save(ann, TEXT_SIGNATURE, "mine\n");
    // With no message base there is no editor to open. If the text laid out for editing were then
    // taken for a new one, the store would grow to 1 + 6 + 6 = 13 bytes and the offset would move
    // to 7.
    install_message_base(MESSAGEBASE_NOT_BUILT);
    USERREC u = record(ann);
    save_stored_text(&u, TEXT_SIGNATURE, ann);
    EXPECT_EQ(u.sig_offset, 1u);
    EXPECT_EQ(file("SYS/signs").size(), 1 + 6u);
}

TEST_F(TextStores, AGuestGetsNoEditor)
{
    USERREC guest{};
    guest.flags = USERF_GUEST;
    editor_stand_in.writes = "x\n";
    // A guest has no record in the user file, hence the index -1. The refusal comes before the
    // store is even created.
    save_stored_text(&guest, TEXT_SIGNATURE, -1);
    EXPECT_EQ(editor_stand_in.flags, -1);
    EXPECT_EQ(shown(PROMPT_BAD_GUEST_FUNCTION), 1);
    EXPECT_FALSE(exists("SYS/signs"));
}

TEST_F(TextStores, ClearingAStoreZeroesEveryOffsetAndDeletesIt)
{
    long ann = add_member("Ann", nullptr);
    long bob = add_member("Bob", nullptr);
    save(ann, TEXT_ANNOUNCEMENT, "a\nb\n");
    save(bob, TEXT_ANNOUNCEMENT, "c\nd\n");
    save(bob, TEXT_SIGNATURE, "sig\n");
    // The caller is Bob, so his online copy has to be cleared along with his stored record.
    state.session.user = record(bob);
    forget_shown();
    // The numbering differs from the pack's: 1 is the announcements here, whereas
    // pack_text_store(1) packs the signatures and 2 the announcements.
    clear_text_store(1);
    EXPECT_EQ(record(ann).ann_offset, 0u);
    EXPECT_EQ(record(bob).ann_offset, 0u);
    EXPECT_EQ(state.session.user.ann_offset, 0u);
    EXPECT_EQ(record(bob).sig_offset, 1u);
    EXPECT_FALSE(exists("SYS/anns"));
    EXPECT_TRUE(exists("SYS/signs"));
    EXPECT_EQ(shown(PROMPT_DELETED), 1);
}

TEST_F(TextStores, AStoreWithoutItsEndOrADamagedOffsetReadsSafely)
{
    put("SYS/signs", std::string("Cno end here"));
    std::string text;
    // Without a NUL the text runs to the end of the file.
    EXPECT_EQ(read_stored_text(TEXT_SIGNATURE, 1, &text), 0);
    EXPECT_EQ(text, "no end here");
    EXPECT_EQ(read_stored_text(TEXT_SIGNATURE, 0, &text), -1);
    // Beyond the 12 bytes of the store, like the two offsets below. This one and the next do not
    // fit a signed 32-bit number, so they must not turn into negative positions.
    EXPECT_EQ(read_stored_text(TEXT_SIGNATURE, 0xFFFFFFFFu, &text), -1);
    EXPECT_EQ(read_stored_text(TEXT_SIGNATURE, 0x80000000u, &text), -1);
    EXPECT_EQ(read_stored_text(TEXT_SIGNATURE, 100, &text), -1);
}

TEST_F(TextStores, TheResumeViewShowsStoredCodesAsText)
{
    long ann = add_member("Ann", nullptr);
    // Split so that the B does not join the \x10 escape.
    save(ann, TEXT_RESUME,
         "Sysop of \x10"
         "Bsomething\n@FILE:secret@\n");
    forget_shown();
    type("Ann\r");
    view_user_resume();
    std::string seen = sent();
    EXPECT_NE(seen.find("Sysop of"), std::string::npos) << seen;
    // A code that a member stored must come out as plain text, not be carried out for whoever
    // views the resume.
    EXPECT_NE(seen.find("@FILE:secret@"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\x10'), std::string::npos) << seen;
}

TEST_F(TextStores, TheSettingsReachTheStores)
{
    long ann = add_member("Ann", nullptr);
    state.session.user = record(ann);
    // The setting changes the stored record as well as the session's copy, so it has to know which
    // record is the caller's.
    state.session.record_index = static_cast<uint16_t>(ann);
    editor_stand_in.writes = "via the menu\n";
    change_user_setting("", 28);
    EXPECT_EQ(record(ann).sig_offset, 1u);
    EXPECT_EQ(state.session.user.sig_offset, 1u);
    editor_stand_in.writes = "resume\n";
    // The form =Ann names the member whose setting is changed; empty data means the caller.
    change_user_setting("=Ann", 36);
    EXPECT_EQ(record(ann).resume_offset, 1u);
    // 34 and 35 clear the whole signature and resume stores, which 28 and 36 filled above.
    change_user_setting("", 34);
    EXPECT_EQ(record(ann).sig_offset, 0u);
    EXPECT_FALSE(exists("SYS/signs"));
    change_user_setting("", 35);
    EXPECT_EQ(record(ann).resume_offset, 0u);
}

// Another node's pack holds the store's lock while it reads the whole user
// file and copies the whole store: a save waits for it as long as a user
// file's pack is waited for.
TEST_F(TextStores, ASaveWaitsForAPackThatHoldsTheStoreForAMinute)
{
    long ann = add_member("Ann", nullptr);
    char store[DOS_PATH_SIZE];
    ASSERT_EQ(make_text_store_path(store, TEXT_SIGNATURE), 0);
    std::string lock = std::string(store) + ".lck";
    HolderProcess pack;
    // The lock is taken in another process, as another node would hold it. The report 'y' makes
    // sure that it is held before the save begins.
    ASSERT_TRUE(pack.start([&] {
        int fd = -1;
        return host_take_lock(lock.c_str(), &fd) == HOSTLOCK_TAKEN;
    }));
    ASSERT_EQ(pack.report(), 'y');
    // The pack ends after a minute on this node's clock.
    static int64_t release_at;
    release_at = clock.monotonic + 60000;
    clock.user = &pack;
    // The hook can capture nothing, so it reaches release_at as a static and the holder through
    // clock.user. It runs as the save sleeps between tries, which is also what moves the clock on.
    clock.on_sleep = [](MANUALCLOCK* c, void* holder) {
        if (c->monotonic >= release_at) static_cast<HolderProcess*>(holder)->release();
    };
    save(ann, TEXT_SIGNATURE, "Ann of the Lighthouse\n");
    // The hook uses the local pack, so it must not outlive this test.
    clock.on_sleep = nullptr;
    EXPECT_GE(clock.monotonic, release_at) << "the save waited for the pack";
    EXPECT_EQ(record(ann).sig_offset, 1u);
    EXPECT_EQ(shown(PROMPT_SIG_SAVED), 1);
    EXPECT_EQ(received().find("File error"), std::string::npos);
}

TEST_F(TextStores, TwoNodesSavingWhileAThirdPacksLoseNothing)
{
    long ann = add_member("Ann", nullptr);
    long bob = add_member("Bob", nullptr);
    constexpr int SAVES_EACH = 30;
    // Nodes 1 and 2 save 30 texts each, for Ann and for Bob, while node 3 packs the same store 30
    // times. A node tells its outcome by the value it returns, so failures are counted in bad.
    EXPECT_TRUE(run_nodes_at_once(3, [&](int node) {
        // The nodes wait for each other's store lock, which only real time
        // frees: the test's clock moves by what this process sleeps, so its
        // ten seconds would pass in a few tries while another node held it.
        set_host_clock(nullptr);
        // Every node has a temporary directory of its own.
        std::string tmp = "TMP" + std::to_string(node);
        mkdir((root + "/" + tmp).c_str(), 0750);
        set_text_field(state.config.temp_dir, ("C:\\" + tmp).c_str());
        editor_stand_in.dir = root + "/" + tmp;
        int bad = 0;
        for (int i = 0; i < SAVES_EACH; ++i) {
            if (node == 3) {
                pack_text_store(1);
                continue;
            }
            long index = node == 1 ? ann : bob;
            // Read again for each save, since a pack may have moved the offset in the meantime.
            USERREC u = record(index);
            editor_stand_in.writes = "node " + std::to_string(node) + " text " + std::to_string(i) + "\n";
            save_stored_text(&u, TEXT_SIGNATURE, index);
            // Stored: the pack may have moved it since.
            if (u.sig_offset == 0 || u.sig_offset == 0xFFFFFFFFu) ++bad;
        }
        // Every save was reported saved, none failed.
        if (node != 3 && (shown(PROMPT_SIG_SAVED) != SAVES_EACH || received().find("File error") != std::string::npos))
            ++bad;
        return bad == 0;
    }));
    // The last pass has i = 29, so these are the texts that must have survived the race.
    std::string text;
    ASSERT_EQ(read_stored_text(TEXT_SIGNATURE, record(ann).sig_offset, &text), 0);
    EXPECT_EQ(text, "node 1 text 29\n");
    ASSERT_EQ(read_stored_text(TEXT_SIGNATURE, record(bob).sig_offset, &text), 0);
    EXPECT_EQ(text, "node 2 text 29\n");
    // With the others finished, one more pack must leave just the two current texts, in the order
    // of the user file.
    pack_text_store(1);
    EXPECT_EQ(file("SYS/signs"), std::string("C") + "node 1 text 29\n" + '\0' + "node 2 text 29\n" + '\0');
}

}  // namespace
