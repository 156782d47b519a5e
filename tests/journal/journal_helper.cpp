// A separate process around the journal, for the kill test and the workbook benchmark.
//
//   journal_helper write DIR          journals news items "k0", "k1", … into DIR for ever
//   journal_helper make PATH ROWS     a new workbook with the header and ROWS news rows
//   journal_helper append PATH ROWS   one flush of ROWS news rows; prints its seconds
//   journal_helper soak PATH MINUTES  20 rows/s in flushes of 10 for MINUTES; prints, per
//                                     minute, the rows, the median and slowest flush and
//                                     the process's CPU share
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "journal/journal.h"
#include "storage/xlsx.h"

namespace {

using namespace ostrel;

// Mirrors news_row() of xlsx_tool.py, so both sides of the benchmark write the same rows.
Json news_item(long i) {
    char ts[32];
    std::snprintf(ts, sizeof ts, "2025-03-14T13:%02ld:%02ldZ", i / 60 % 60, i % 60);
    return Json{{"ts", ts},
                {"fonte", "Agência de Notícias"},
                {"manchete", "Manchete " + std::to_string(i) +
                                 ": Banco central sinaliza nova alta de juros após inflação acima do esperado"},
                {"resumo", "Resumo " + std::to_string(i) +
                               ": O comitê de política monetária indicou que pode elevar a taxa básica na "
                               "próxima reunião, citando expectativas desancoradas e pressão de preços de serviços."},
                {"sentimento", "negativo"},
                {"impacto", i % 101},
                {"link", "https://example.com/noticias/" + std::to_string(i)}};
}

std::vector<xlsx::Row> rows(long count) {
    std::vector<xlsx::Row> out;
    for (long i = 0; i < count; ++i) out.push_back(logger::news_row(news_item(i)));
    return out;
}

[[noreturn]] void write_forever(const std::string& dir) {
    logger::Journal journal({dir + "/News.log", dir + "/News.xlsx", std::chrono::milliseconds(20)});
    journal.init();
    for (long i = 0;; ++i) {
        journal.log_news(Json{{"manchete", "k" + std::to_string(i)}, {"impacto", i}});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int make(const std::string& path, long count) {
    std::string error;
    if (!xlsx::append_to_file(path, rows(count), {logger::header_row()}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

int append(const std::string& path, long count) {
    const auto batch = rows(count);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!xlsx::append_to_file(path, batch, {logger::header_row()}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("{\"seconds\": %.6f}\n", took.count());
    return 0;
}

int soak(const std::string& path, long minutes) {
    using Clock = std::chrono::steady_clock;
    const auto batch = rows(10);
    std::printf("minute  rows_after  median_ms  max_ms  cpu_share\n");
    long total = 0;
    for (long minute = 1; minute <= minutes; ++minute) {
        const auto start = Clock::now();
        const std::clock_t cpu_start = std::clock();
        std::vector<double> took;
        for (int k = 0; k < 120; ++k) {
            const auto due = start + std::chrono::milliseconds(500 * (k + 1));
            const auto before = Clock::now();
            std::string error;
            if (!xlsx::append_to_file(path, batch, {logger::header_row()}, &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            total += 10;
            std::this_thread::sleep_until(due);
        }
        std::sort(took.begin(), took.end());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        std::printf("%6ld  %10ld  %9.1f  %6.1f  %8.2f%%\n", minute, total, took[took.size() / 2], took.back(),
                    100.0 * cpu / wall);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 2 ? argv[1] : "";
    if (command == "write") write_forever(argv[2]);
    if (command == "make" && argc > 3) return make(argv[2], std::atol(argv[3]));
    if (command == "append" && argc > 3) return append(argv[2], std::atol(argv[3]));
    if (command == "soak" && argc > 3) return soak(argv[2], std::atol(argv[3]));
    std::fprintf(stderr, "usage: journal_helper write DIR | make PATH ROWS | append PATH ROWS | soak PATH MINUTES\n");
    return 2;
}
