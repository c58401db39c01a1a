// A generated nodelist of zones, regions, hosts, hubs and ordinary nodes
// (some Pvt, Down or Hold), a private list of points, and an independent
// reading of the same text: every address that a look-up must find, with
// its line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Builds nodelist text from a fixed pseudo-random sequence, so equal arguments give equal text,
// and notes beside it the line that each address must lead to. Node lines go into the text and, by
// keyword, into either the listed or the unlisted addresses. The points come last, because their
// private list repeats node lines already noted as listed.
struct GENNODELIST {
    std::string text;                           // the nodelist
    std::string points;                         // the private list
    std::map<std::string, std::string> listed;  // "z:n/f" or "z:n/f.p" -> line
    std::vector<std::string> unlisted;          // Pvt and Down addresses
};

// The zone picks the prefix and r the digits: zone 2 with r = 12345 gives 49-645-763-2345, from
// 200 + 445, 1763 % 1000 and 12345 % 10000.
inline std::string gen_phone(int zone, unsigned r)
{
    static const char* const COUNTRY[] = {"1", "1", "49", "44", "61"};
    char b[40];
    std::snprintf(b, sizeof b, "%s-%03u-%03u-%04u", COUNTRY[zone % 5], 200 + r % 700, r / 7 % 1000, r % 10000);
    return b;
}

// About nodes_per_zone * zones node lines.
inline GENNODELIST generate_nodelist(int zones, int hosts_per_zone, int nodes_per_host, const char* eol = "\r\n")
{
    GENNODELIST g;
    unsigned seed = 12345;
    // The state wraps at 32 bits by unsigned arithmetic, and the shift drops the low bits, which
    // repeat quickly in such a generator. Each call moves the shared seed, so an added or removed
    // call changes everything generated after it.
    auto rnd = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    auto line = [&](const std::string& l) { g.text += l + eol; };
    char b[256];
    g.text += ";A Generated nodelist for day 365" + std::string(eol) + ";" + eol;
    for (int z = 1; z <= zones; z++) {
        std::snprintf(b, sizeof b, "Zone,%d,Zone_%d_Coordinator,Somewhere,Zed_%d,%s,9600,CM,XA", z, z, z,
                      gen_phone(z, rnd()).c_str());
        line(b);
        // A zone's own net has the zone's number, as in 1:1/0, and the nodes written before the
        // first Region or Host belong to it. The noted line has no line end.
        g.listed[std::to_string(z) + ":" + std::to_string(z) + "/0"] = b;
        for (int n = 1; n <= 3; n++) {
            std::snprintf(b, sizeof b, ",%d,Zone_Node_%d,Town,Zoe_%d,%s,9600,CM", n, n, n, gen_phone(z, rnd()).c_str());
            line(b);
            g.listed[std::to_string(z) + ":" + std::to_string(z) + "/" + std::to_string(n)] = b;
        }
        for (int h = 0; h < hosts_per_zone; h++) {
            // With 120 hosts, zone 1 has nets 110 to 229 and zone 2 has 210 to 329, so net numbers
            // repeat and only the zone tells them apart.
            int net = 100 * z + h + 10;
            bool region = h % 10 == 0;
            std::snprintf(b, sizeof b, "%s,%d,Net_%d,City_%d,Harry_Host,%s,9600,CM,XX", region ? "Region" : "Host", net,
                          net, net, gen_phone(z, rnd()).c_str());
            line(b);
            std::string netaddr = std::to_string(z) + ":" + std::to_string(net);
            g.listed[netaddr + "/0"] = b;
            for (int n = 1; n <= nodes_per_host; n++) {
                unsigned r = rnd();
                // The first match wins: nodes 1, 26, 51 are hubs whatever r is, and only the
                // others can become Pvt, Down or Hold.
                const char* kw = n % 25 == 1   ? "Hub"
                                 : r % 31 == 0 ? "Pvt"
                                 : r % 37 == 0 ? "Down"
                                 : r % 41 == 0 ? "Hold"
                                               : "";
                std::string phone = std::strcmp(kw, "Pvt") == 0 ? "-Unpublished-" : gen_phone(z, r);
                std::snprintf(b, sizeof b, "%s,%d,Board_%u,Place_%d,Sysop_%u,%s,9600,CM,V32B", kw, n, r % 9973, net,
                              r % 1000, phone.c_str());
                line(b);
                std::string a = netaddr + "/" + std::to_string(n);
                if (std::strcmp(kw, "Pvt") == 0 || std::strcmp(kw, "Down") == 0)
                    g.unlisted.push_back(a);
                else
                    g.listed[a] = b;
            }
        }
    }
    // Points of the first hosts of zone 1, in a private list of their own.
    auto pline = [&](const std::string& l) { g.points += l + eol; };
    pline("Zone,1,Zone_1_Points,Somewhere,Zed,1-555-000-0000,9600,CM");
    // Starts at 1 because host 0 is a Region; the nets are 111, 112 and 113.
    for (int h = 1; h <= 3; h++) {
        int net = 100 + h + 10;
        std::snprintf(b, sizeof b, "Host,%d,Points_Of_%d,City,Harry,1-555-000-0001,9600,CM", net, net);
        pline(b);
        for (int n = 2; n <= 4; n++) {
            std::string a = "1:" + std::to_string(net) + "/" + std::to_string(n);
            // A Pvt or Down node is not in the map and gets no points. The test also keeps the []
            // below from adding an empty entry.
            if (!g.listed.count(a)) continue;
            pline(g.listed[a]);
            for (int p = 1; p <= 3; p++) {
                std::snprintf(b, sizeof b, "Point,%d,Point_%d,Home,Pat_%d,1-555-123-000%d,9600,CM", p, p, p, p);
                pline(b);
                g.listed[a + "." + std::to_string(p)] = b;
            }
        }
    }
    return g;
}
