// Name lookups and logons in a user base of 1,000 and of 100,000 records:
// the index keeps the time per lookup nearly flat. Then adding a user to a
// full-sized base. User numbers are 16 bits, so a base holds at most 65,535
// distinct users; the 100,000-record base repeats numbers (lookups by name
// do not read them), and the add is timed on the largest valid base.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

namespace {

constexpr const char* TOPIC = "users";
constexpr int LOOKUPS = 2000;
constexpr int LOGONS = 20;
constexpr double LOOKUP_RATIO = 2.0;
constexpr double ADD_MS = 10.0;

RUNSTATE state;
std::string root;

double now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void name_of(long i, char* out, size_t size) { snprintf(out, size, "Caller Number %ld", i); }

// Writes a base of count records (and its index) directly.
void make_base(long count, const USERREC& model)
{
    std::vector<USERREC> recs(static_cast<size_t>(count), model);
    std::vector<USERIDX> idx(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        char alias[40], real[40];
        name_of(i, alias, sizeof alias);
        snprintf(real, sizeof real, "Real Name %ld", i);
        set_text_field(recs[i].alias, alias);
        set_text_field(recs[i].real_name, real);
        recs[i].user_number = static_cast<uint16_t>(i % 65535);
        idx[i] = USERIDX{user_name_key(alias), user_name_key(real), recs[i].user_number};
    }
    std::ofstream(root + "/SYS/USERREC", std::ios::binary)
        .write(reinterpret_cast<const char*>(recs.data()), std::streamsize(recs.size() * sizeof(USERREC)));
    std::ofstream(root + "/SYS/userrec.idx", std::ios::binary)
        .write(reinterpret_cast<const char*>(idx.data()), std::streamsize(idx.size() * sizeof(USERIDX)));
    chmod((root + "/SYS/USERREC").c_str(), 0600);
    forget_user_index();
}

double lookup_us(long count)
{
    USERREC u;
    char name[40];
    name_of(count / 2, name, sizeof name);
    find_user_by_name(name, &u, USERKEY_BOTH);  // the first lookup reads the index
    unsigned seed = 7;
    double t0 = now_ms();
    for (int i = 0; i < LOOKUPS; ++i) {
        name_of(static_cast<long>(rand_r(&seed) % count), name, sizeof name);
        if (find_user_by_name(name, &u, USERKEY_BOTH) < 0) {
            cannot_measure(TOPIC, "lookup of %s failed", name);
            exit(bench_status());
        }
    }
    return (now_ms() - t0) * 1000.0 / LOOKUPS;
}

// A logon's work on the user base: the lookup by name, the password check
// and the save of the record (found again by alias) at the day's first call.
double logon_ms(long count)
{
    unsigned seed = 11;
    double t0 = now_ms();
    for (int i = 0; i < LOGONS; ++i) {
        char name[40];
        name_of(static_cast<long>(rand_r(&seed) % count), name, sizeof name);
        SESSION& s = state.session;
        long index = find_user_by_name(name, &s.user, USERKEY_BOTH);
        if (index < 0 || !check_user_password(&s.user, "Secret")) {
            cannot_measure(TOPIC, "logon of %s failed", name);
            exit(bench_status());
        }
        s.record_index = static_cast<uint16_t>(index < 0xFFFF ? index : 0);
        s.user.calls_today = 0;
        save_user(1);
    }
    return (now_ms() - t0) / LOGONS;
}

double add_ms(long count, const USERREC& model)
{
    make_base(count, model);
    USERREC u = model;
    set_text_field(u.alias, "The Newest Caller");
    set_text_field(u.real_name, "Newest Real");
    double t0 = now_ms();
    long index = add_user(&u);
    double t = now_ms() - t0;
    if (index != count) {
        cannot_measure(TOPIC, "add_user gave %ld", index);
        exit(bench_status());
    }
    return t;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vl_users_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        cannot_measure(TOPIC, "no temporary directory");
        return bench_status();
    }
    root = tmpl;
    std::filesystem::create_directory(root + "/SYS");
    set_drive_root('C', root.c_str());
    init_run_state(state);
    set_run_state(&state);  // the platform's file layer reads it as well
    strcpy(state.config.system_dir, "C:\\SYS");
    state.node_number = 1;  // multinode: every open takes its share lock

    USERREC model{};
    model.actual_sl = model.online_sl = 10;
    double hash_t0 = now_ms();
    set_user_password(&model, "Secret");
    double hash_ms = now_ms() - hash_t0;

    make_base(1000, model);
    double small_lookup = lookup_us(1000);
    double small_logon = logon_ms(1000);
    make_base(100000, model);
    double big_lookup = lookup_us(100000);
    double big_logon = logon_ms(100000);
    double small_add = add_ms(1000, model);
    double big_add = add_ms(65534, model);

    print_baseline(TOPIC, "password hash (Argon2id, 2 passes, 16 MiB)", hash_ms, "ms");
    print_ratio(TOPIC, "lookup by name, 100,000 users", big_lookup, "1,000 users", small_lookup, "us", LOOKUP_RATIO);
    print_ratio(TOPIC, "logon, 100,000 users", big_logon, "1,000 users", small_logon, "ms", LOOKUP_RATIO);
    print_baseline(TOPIC, "add a user to 1,000", small_add, "ms");
    print_figure(TOPIC, "add a user to 65,534 (the most 16-bit numbers allow)", big_add, "ms", ADD_MS);

    set_run_state(nullptr);
    set_drive_root('C', nullptr);
    std::filesystem::remove_all(root);
    return bench_status();
}
