// The CSV reader behind read("file.csv").
#include "platform/cli/csv.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/cli/parser.h"

namespace cli {

Value read_csv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));

    std::vector<std::vector<Number>> rows;
    std::string line;
    size_t line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::vector<Number> row;
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            const std::string_view cell =
                std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto n = parse_number(cell);
            if (!n)
                throw std::runtime_error(path + " line " + std::to_string(line_no) + ": not a number: '" +
                                         std::string(cell) + "'");
            row.push_back(*n);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (!rows.empty() && row.size() != rows[0].size())
            throw std::runtime_error(path + " line " + std::to_string(line_no) + ": " +
                                     std::to_string(row.size()) + " values, expected " +
                                     std::to_string(rows[0].size()));
        rows.push_back(std::move(row));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));

    return make_matrix(rows);
}

}  // namespace cli
