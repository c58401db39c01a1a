// Host settings of the logon, read from the environment (CONFIG.DAT has no
// field for them):
//   VLNR_LOGON_TIMEOUT   seconds a caller has to answer each question of
//                        the terminal detection and the name and password
//                        prompts (default 60, from 5 to 3600); the
//                        configured inactivity time-out in minutes holds
//                        only once the caller is logged on;
//   VLNR_PASSWORD_ALERT  wrong passwords for one account, counted over all
//                        calls until its next logon, from which on every
//                        further try waits longer and the sysop is told
//                        (default 5; 0 = never).
#pragma once

inline constexpr char LOGON_TIMEOUT_SETTING[] = "VLNR_LOGON_TIMEOUT";
inline constexpr char PASSWORD_ALERT_SETTING[] = "VLNR_PASSWORD_ALERT";
inline constexpr int LOGON_TIMEOUT_DEFAULT = 60;
inline constexpr int PASSWORD_ALERT_DEFAULT = 5;

int logon_timeout_seconds();
int password_alert_threshold();

// The short limit of set_short_input_timeout (platform/terminal) for as
// long as the object lives; the limit before it comes back afterwards.
class SHORTINPUTTIMEOUT {
public:
    SHORTINPUTTIMEOUT();
    ~SHORTINPUTTIMEOUT();
    SHORTINPUTTIMEOUT(const SHORTINPUTTIMEOUT&) = delete;
    SHORTINPUTTIMEOUT& operator=(const SHORTINPUTTIMEOUT&) = delete;

private:
    int kept_;
};
