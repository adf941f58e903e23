/*
 * Registers import_read_xls, which reads the sent .xls on a detached thread and answers through
 * its copy of the reply callback.
 */
#include "import/commands.h"

#include <filesystem>
#include <thread>

#include "import/xls_reader.h"

namespace nuvark::import {

void register_import_commands(CommandTable& t) {
  t.add_task("import_read_xls", {{"bytes", ArgType::Bytes}, {"maxRows", ArgType::OptInt}},
             [](AppContext&, const Args& a, Reply reply) {
               std::vector<uint8_t> bytes = a.bytes("bytes");
               const auto max = a.opt_int("maxRows");
               // An absent, zero or negative maxRows means 10,001 data rows.
               const size_t max_rows = max && *max > 0 ? static_cast<size_t>(*max) : 10'001;
               std::thread([bytes = std::move(bytes), max_rows, reply]() {
                 try {
                   std::error_code ec;
                   std::string dir = std::filesystem::temp_directory_path(ec).string();
                   // Without a system temp folder the bytes are staged in /tmp; any exception
                   // thrown on the thread becomes a failure with its message appended.
                   if (ec) dir = "/tmp";
                   reply(read_xls_rows(bytes, max_rows, dir));
                 } catch (const std::exception& e) {
                   reply(Result<Json>::fail(std::string("ফাইলটি পড়া যায়নি: ") + e.what()));
                 }
               }).detach();
             });
}

}  // namespace nuvark::import
