// Questionnaires: scripts "<name>.qst" that callers answer, the answers
// kept in "<name>.asw" (menu commands 150 and 151).
#pragma once

// Runs the questionnaire the data names (a second word beginning with '?':
// answered only once) and stores the answers.
void answer_questionnaire(const char* data);
// Shows stored answers: the caller's own, "all", '?' (ask for the user) or
// 'V' (the user the message reader remembers).
void view_quest_answers(const char* data);

// The questionnaire interpreter installs itself here (the whole table);
// null members and a null table are "nothing done".
struct QUESTCMDS {
    void (*answer_questionnaire)(const char* data);
    void (*view_quest_answers)(const char* data);
};
void install_quest_cmds(const QUESTCMDS* cmds);
