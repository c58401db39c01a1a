// A front-end mailer for the tests: each run takes the first errorlevel of
// a list file, writes the rest back, notes the run in a log beside it and
// exits with that errorlevel; an empty list exits with the last argument
// (default 0).
//
//   vl_standin_mailer LIST [EMPTY_LEVEL]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) return 250;
    std::string list = argv[1];
    int empty_level = argc > 2 ? std::atoi(argv[2]) : 0;
    std::vector<int> levels;
    {
        std::ifstream in(list);
        int n = 0;
        while (in >> n) levels.push_back(n);
    }
    int level = empty_level;
    if (!levels.empty()) {
        level = levels.front();
        levels.erase(levels.begin());
    }
    {
        std::ofstream out(list, std::ios::trunc);
        for (int n : levels) out << n << "\n";
    }
    std::ofstream log(list + ".log", std::ios::app);
    log << "ran " << level << "\n";
    return level;
}
