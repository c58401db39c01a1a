/*
 * Holds the fixed table that ties each prompt number to its internal name, and answers lookups in
 * both directions. The number is the array index, so going from number to name is a bounds check
 * and one read, while going from name to number is a scan from the start. The table is constant
 * and nothing here keeps other state, so the functions can be called in any order. An entry's
 * position is its meaning: inserting or removing a line in the middle renumbers every name after
 * it, so a number that falls out of use has to keep its slot.
 */
#include "session/prompts/prompt_store.h"

#include <cstring>

namespace {

// The internal names, indexed by prompt number. The program asks for its
// texts by these numbers; "blank prompt" marks a number no text belongs to.
// Names are lower case, as the loader folds the names of the file.
constexpr const char* PROMPT_NAMES[PROMPT_COUNT] = {
    "yesno",                   // 0
    "more with ns",            // 1
    "file list more",          // 2
    "more",                    // 3
    "set time bank",           // 4
    "editor choice",           // 5
    "view graphic",            // 6
    "ready to send",           // 7
    "no memory",               // 8
    "read error",              // 9
    "write error",             // 10
    "login prompt",            // 11
    "login password",          // 12
    "sex prompt",              // 13
    "ansi ascii",              // 14
    "usered view user",        // 15
    "timed out",               // 16
    "change what",             // 17
    "wait prompt",             // 18
    "attribute list",          // 19
    "color choice",            // 20
    "enter date",              // 21
    "deleted",                 // 22
    "sig saved",               // 23
    "ann saved",               // 24
    "mod level",               // 25
    "enter name&num",          // 26
    "user not found",          // 27
    "enter alias",             // 28
    "enter password",          // 29
    "enter phoneno",           // 30
    "address",                 // 31
    "street",                  // 32
    "city",                    // 33
    "state",                   // 34
    "zip",                     // 35
    "enter birthdate",         // 36
    "enter numuls",            // 37
    "enter numdls",            // 38
    "enter numposts",          // 39
    "clear new msg",           // 40
    "enter online sl",         // 41
    "password expired",        // 42
    "clear time used",         // 43
    "enter time/day",          // 44
    "enter numcalls",          // 45
    "enter lps",               // 46
    "screen pause",            // 47
    "list groups hdr",         // 48
    "input type",              // 49
    "list groups fmt",         // 50
    "alert",                   // 51
    "search all groups",       // 52
    "expert mode",             // 53
    "move or copy file",       // 54
    "enter real name",         // 55
    "post after scan",         // 56
    "enter maxk",              // 57
    "enter todayk",            // 58
    "enter comment",           // 59
    "enter upk",               // 60
    "enter downk",             // 61
    "set general",             // 62
    "clr general",             // 63
    "new sl",                  // 64
    "grfx off",                // 65
    "grfx on",                 // 66
    "running prog",            // 67
    "out of time",             // 68
    "take time out",           // 69
    "lineed bar",              // 70
    "lineed header",           // 71
    "lineed commands",         // 72
    "res saved",               // 73
    "res username",            // 74
    "fe help 1",               // 75
    "fe help 2",               // 76
    "endchat",                 // 77
    "hourly usage",            // 78
    "daily usage",             // 79
    "download file desc",      // 80
    "error conv/manip",        // 81
    "remove temp archive",     // 82
    "archive file desc",       // 83
    "archive sel file",        // 84
    "dest archive hdr",        // 85
    "dest archive fmt",        // 86
    "dest archive choice",     // 87
    "dest multinode",          // 88
    "multinode string",        // 89
    "incoming node string",    // 90
    "list nodes title",        // 91
    "set crash bit",           // 92
    "invpass feedback",        // 93
    "logon not found",         // 94
    "need grfx term",          // 95
    "multi logon",             // 96
    "event occuring",          // 97
    "event will occur",        // 98
    "fatal read error",        // 99
    "kill sent",               // 100
    "no new",                  // 101
    "invalid password",        // 102
    "invalid logon",           // 103
    "enter quote",             // 104
    "edit filename",           // 105
    "delete filename",         // 106
    "delete old",              // 107
    "num users deleted",       // 108
    "enter key",               // 109
    "invalid command",         // 110
    "answer quest again",      // 111
    "enter quest name",        // 112
    "exceeds download limit",  // 113
    "delete file",             // 114
    "archive filespec",        // 115
    "add choice",              // 116
    "old choice",              // 117
    "vote enter choice",       // 118
    "enter new choice",        // 119
    "saving answer",           // 120
    "adding choice",           // 121
    "access denied",           // 122
    "vote results",            // 123
    "num voting",              // 124
    "no vote quests",          // 125
    "choose vote quest",       // 126
    "delete vote choice",      // 127
    "please wait",             // 128
    "see who voted?",          // 129
    "message read header",     // 130
    "change msg real area",    // 131
    "enter group",             // 132
    "chg msg area header",     // 133
    "chg msg area format",     // 134
    "chg msg area choice",     // 135
    "view announcement",       // 136
    "shelled to dos",          // 137
    "door locked",             // 138
    "msg title",               // 139
    "msg from",                // 140
    "msg from info",           // 141
    "msg to",                  // 142
    "msg half private",        // 143
    "msg ask private",         // 144
    "msg is private",          // 145
    "post chg anything",       // 146
    "import text msg",         // 147
    "protocol not batch",      // 148
    "change fitem",            // 149
    "send copies",             // 150
    "msg posted",              // 151
    "not enough time2",        // 152
    "download success",        // 153
    "read pvt msgs",           // 154
    "already in queue",        // 155
    "msgs active",             // 156
    "start msg num 1st",       // 157
    "start msg num 2nd",       // 158
    "msg read pmpt",           // 159
    "goto msg num",            // 160
    "add by name hdr",         // 161
    "xport msg",               // 162
    "added by name",           // 163
    "adding by name",          // 164
    "checking for msgs",       // 165
    "no msgs to you",          // 166
    "msgs to you",             // 167
    "read msgs now?",          // 168
    "use vmode",               // 169
    "file list format",        // 170
    "file list header",        // 171
    "file list footer",        // 172
    "check file password",     // 173
    "fsort1",                  // 174
    "fsort2",                  // 175
    "relinking replies",       // 176
    "fsort4",                  // 177
    "protocol header",         // 178
    "protocol format",         // 179
    "file drive space",        // 180
    "select protocol",         // 181
    "ready to receive",        // 182
    "use full viewer",         // 183
    "enter desc",              // 184
    "auto logoff",             // 185
    "auto logoffed",           // 186
    "no upload access",        // 187
    "upload filename",         // 188
    "no archive func",         // 189
    "duplicate filename",      // 190
    "view num",                // 191
    "duplicate realname",      // 192
    "succesful upload",        // 193
    "destination area",        // 194
    "door graph header",       // 195
    "door graph format",       // 196
    "download fname",          // 197
    "file not found",          // 198
    "not enough pts",          // 199
    "not enough time",         // 200
    "must enter real",         // 201
    "get files",               // 202
    "queue empty",             // 203
    "no files found",          // 204
    "search keyword?",         // 205
    "searching files",         // 206
    "wc mod filespec",         // 207
    "chg xfer header",         // 208
    "chg xfer format",         // 209
    "chg xfer choice",         // 210
    "list since laston?",      // 211
    "change area prompt",      // 212
    "returned from dos",       // 213
    "quote msg text",          // 214
    "wrong grfx version",      // 215
    "edit queue",              // 216
    "filenum not found",       // 217
    "list queue ftr",          // 218
    "list queue hdr",          // 219
    "add by name",             // 220
    "not validated",           // 221
    "top stats hdr",           // 222
    "top stats fmt",           // 223
    "convert interior arcs",   // 224
    "convert interior sfx",    // 225
    "add time bank",           // 226
    "subtract time bank",      // 227
    "invalid time amount",     // 228
    "user list search",        // 229
    "user list header",        // 230
    "user list format",        // 231
    "bbs name?",               // 232
    "bbs software?",           // 233
    "bbs phoneno?",            // 234
    "bbs baud?",               // 235
    "exceed calls/day",        // 236
    "paging sysop",            // 237
    "sysop unavailable",       // 238
    "chat reason",             // 239
    "bbs more info",           // 240
    "bbs format",              // 241
    "view archive header",     // 242
    "view archive format",     // 243
    "view archive footer",     // 244
    "view archive",            // 245
    "preparing download",      // 246
    "tag by num",              // 247
    "tag by num qt",           // 248
    "file offline",            // 249
    "check dup names",         // 250
    "blank prompt",            // 251
    "duplicate alias",         // 252
    "blank prompt",            // 253
    "verify password",         // 254
    "invalid verification",    // 255
    "blank prompt",            // 256
    "duplicate name",          // 257
    "trashcanned user",        // 258
    "combined set",            // 259
    "combined clear",          // 260
    "comb base clear",         // 261
    "comb base set",           // 262
    "bbs list search",         // 263
    "begin chat",              // 264
    "blank prompt",            // 265
    "blank prompt",            // 266
    "blank prompt",            // 267
    "testing validity",        // 268
    "archive ok",              // 269
    "not an archive",          // 270
    "archive bad",             // 271
    "msg base stats header",   // 272
    "msg base stats format",   // 273
    "file list filespec",      // 274
    "do not disturb",          // 275
    "calls today hdr",         // 276
    "calls today fmt",         // 277
    "disk full",               // 278
    "dnb set",                 // 279
    "bbs edit",                // 280
    "net address",             // 281
    "edit hdr fmt",            // 282
    "edit hdr keys",           // 283
    "edit hdr from",           // 284
    "edit hdr rfrom",          // 285
    "edit hdr to",             // 286
    "edit hdr rto",            // 287
    "edit hdr msgnum",         // 288
    "edit hdr reply",          // 289
    "edit hdr fchain",         // 290
    "edit hdr bchain",         // 291
    "nodelist fmt 1",          // 292
    "nodelist fmt 2",          // 293
    "blank prompt",            // 294
    "blank prompt",            // 295
    "didn't answer page",      // 296
    "blank prompt",            // 297
    "blank prompt",            // 298
    "invalid node",            // 299
    "address correct",         // 300
    "not enough credit",       // 301
    "netlist header",          // 302
    "enter play money",        // 303
    "enter net credit",        // 304
    "attach files",            // 305
    "list atch files hdr",     // 306
    "list atch files fmt",     // 307
    "atch filename",           // 308
    "atch download",           // 309
    "atch filespec",           // 310
    "list queue fmt",          // 311
    "down prompt",             // 312
    "blank prompt",            // 313
    "blank prompt",            // 314
    "bad guest function",      // 315
    "end of messages",         // 316
    "send feedback",           // 317
    "too many chat attempts",  // 318
    "pub posts exceeded",      // 319
    "prv posts exceeded",      // 320
    "net posts exceeded",      // 321
    "bad ud ratio",            // 322
    "may need to dl bq",       // 323
    "validation keys",         // 324
    "list mnodes fmt",         // 325
    "user file cost info",     // 326
    "user file cost keys",     // 327
    "msg hdr flags",           // 328
    "msg hdr flags keys",      // 329
};

}  // namespace

// Gives the size of the table, so the valid numbers run from 0 to one less than this. Slots that
// carry the blank marker are counted too, so the result is not the number of usable prompts.
uint16_t prompt_count() { return PROMPT_COUNT; }

// Returns a pointer into the constant table, so the caller must not free it, and it stays valid
// for the whole run. A number at or past PROMPT_COUNT gives null instead of a read beyond the
// array; n is unsigned, so one comparison covers the full range. A marked slot is not treated as
// an error: 251 returns its marker text, and a caller who needs to tell it from a real name has to
// ask is_blank_prompt.
const char* prompt_name(uint16_t n) { return n < PROMPT_COUNT ? PROMPT_NAMES[n] : nullptr; }

// Copies the name into a buffer of the caller. No size is passed, so the buffer must hold the
// longest table entry with its terminator: "exceeds download limit" and "too many chat attempts"
// have 22 characters each, which takes 23 bytes. Adding a longer name to the table raises this
// requirement for each caller. Use prompt_name instead where a pointer is enough, or where a bad
// number must be told apart from a name.
void get_prompt_name(uint16_t n, char* destination)
{
    // The range check is left to prompt_name, so the table is never indexed here with an unchecked
    // number.
    const char* name = prompt_name(n);
    // Null must not reach strcpy, so a number out of range leaves an empty string in the buffer.
    // The destination is thus written and terminated on either path.
    std::strcpy(destination, name ? name : "");
}

// Finds the number of a name: 0 means found, with the number in *n, and 1 means not found, with *n
// left as it was. The caller therefore has to test the result before using *n. For example "more"
// passes over "more with ns" at 1 and "file list more" at 2, and stops at 3. Neither pointer may
// be null. Note that 0 is also a valid prompt number, so the return value and *n must not be
// confused.
int find_prompt_name(const char* name, uint16_t* n)
{
    // The scan compares up to PROMPT_COUNT entries, so every slot needs a string. An initializer
    // with fewer names than PROMPT_COUNT would still compile and leave null pointers at the end,
    // which strcmp cannot take; one with more names would not compile.
    for (uint16_t i = 0; i < PROMPT_COUNT; ++i) {
        // The match is exact, over the whole name and with regard to case. Input has to be folded
        // to lower case first: "More" is not found, though "more" is. Inner blanks and punctuation
        // count as well, as in "see who voted?".
        if (std::strcmp(PROMPT_NAMES[i], name) == 0) {
            *n = i;
            // The lowest number wins when a name occurs more than once. Looking up "blank prompt"
            // thus gives 251, never 253 or one of the later slots.
            return 0;
        }
    }
    // Reached only after the entire table was compared without a match, which makes an unknown
    // name the slowest case.
    return 1;
}

// Tells whether a valid number is one that no text belongs to. The range check comes first and
// guards the table read, so a number out of range gives false: false alone does not prove that the
// number has a real name. The test compares text and not addresses, so the marker in the table and
// BLANK_PROMPT_NAME must be spelled alike; changing one without the other would make the marked
// slots look like ordinary prompts.
bool is_blank_prompt(uint16_t n) { return n < PROMPT_COUNT && std::strcmp(PROMPT_NAMES[n], BLANK_PROMPT_NAME) == 0; }
