#include "driver/command_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "cli/console_summary.h"
#include "cli/help.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/wait.h"
#include "intervals/bootstrap.h"
#include "intervals/classical_ci.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/fpenv.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "report/lines.h"
#include "staging/workfiles.h"
#include "summary/summary.h"

namespace velmaro {

namespace {

void put_lines(std::FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
  }
  std::fflush(to);
}

// A summary file, through the I/O layer, into the output folder.
void write_file(std::string_view name, const std::string& content) {
  static TextOut out;
  open_out(out, name);
  put(out, content.data(), content.size());
  close_out(out);
}

// Draws the progress of a long bootstrap on standard error, when that is a
// terminal and the work has taken a second already.
class Progress {
 public:
  Progress(std::string_view table, std::string_view variable)
      : table_(table), variable_(variable), start_(std::chrono::steady_clock::now()) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() {
    if (drawn_) std::fputc('\n', stderr);
  }

  void operator()(int done, int total) {
    if (!terminal_) return;
    if (!drawn_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    drawn_ = true;
    const std::string line = progress_line(table_, variable_, done, total);
    std::fputc('\r', stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::string_view table_;
  std::string_view variable_;
  std::chrono::steady_clock::time_point start_;
  bool terminal_ = stderr_is_terminal();
  bool drawn_ = false;
};

// One table: its analysis into `folder`, then the console summary and the
// summary files. Returns the table's status.
int analyse_one(Run& r, const Options& o, const std::string& table, const std::string& folder) {
  TableSummary summary;
  summary.program = std::string(program_name());
  summary.version = std::string(program_version());
  summary.build = std::string(build_bits()) + " " + std::string(build_system());
  summary.table_path = table;
  summary.date_time_utc = utc_timestamp();
  summary.k = o.cf;
  summary.p = o.cl;
  summary.fit_share = o.fit_share;
  summary.digits = o.digits;

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  r.cf = o.cf;
  r.cl = o.cl;
  r.phase2.details = true;
  r.phase2.robust_logs = o.report;
  r.phase2.hook = [&](const Design& d, VariableResult& v) {
    v.intervals = classical_intervals(v.classical, v.sites, static_cast<double>(v.cf),
                                      static_cast<double>(v.cl));
    if (o.bootstrap > 0) {
      Progress progress(table, without_trailing_blanks(v.field, field_length));
      v.bootstrap = bootstrap_robust(d, o.bootstrap, o.seed, v.cf, static_cast<double>(v.cl),
                                     static_cast<int>(cores), std::ref(progress));
    }
    summary.results.push_back(v);
  };

  int status = 0;
  try {
    if (!make_folder(folder)) fail(IoError::open_failed, folder);
    open_silent_console(r.console);
    open_in_path(r.input, table);
    summary.table_bytes = size_of(r.input);
    set_output_folder(folder);
    analyse_table(r);
    // The sites' identifiers, by which the summary names the outliers.
    for (int i = 1; i <= r.header.nsample; ++i) summary.site_ids.push_back(r.a2[i][r.header.ncol + 1][1]);
    // The two big tables are filled again for the next table: their memory
    // goes back to the system while the summary files are built.
    release_pages(&r.a2, sizeof r.a2);
    release_pages(&r.a2ln, sizeof r.a2ln);
    for (int j = 1; j <= r.header.ncol; ++j)
      summary.names.emplace_back(raw_name(r.header.af, r.header.ikoma, j));
    if (o.report) {
      write_file("summary.csv", summary_csv(summary));
      write_file("summary.json", summary_json(summary));
      write_file("report.html", report_html(summary));
    }
  } catch (const RunEnded& e) {
    status = e.status;
  }
  close_all();
  set_output_folder({});
  r.phase2.hook = nullptr;
  r.phase2.details = false;
  r.phase2.robust_logs = false;

  if (status == 3) put_lines(stderr, refusal_lines(table, r.header.refusal));
  else if (status != 0) put_lines(stderr, {not_analysed_line(table)});
  else if (!o.quiet) {
    ConsoleTable t;
    t.table = table;
    t.folder = folder;
    t.sites = r.header.nsample;
    t.cf = o.cf;
    t.cl = o.cl;
    t.results = summary.results.data();
    t.names = summary.names.data();
    t.variables = static_cast<int>(summary.results.size());
    t.digits = o.digits;
    t.fit_share = o.fit_share;
    t.site_ids = summary.site_ids.data();
    t.site_count = static_cast<int>(summary.site_ids.size());
    std::vector<std::string> lines = console_summary(t);
    lines.emplace_back();
    put_lines(stdout, lines);
  }
  return status;
}

}  // namespace

int run_command_line(Run& r, const std::vector<std::string>& args) {
  binary_standard_streams();
  const Parsed parsed = parse_options(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  int status = 0;
  switch (parsed.action) {
    case Action::help:
      put_lines(stdout, help_lines());
      break;
    case Action::version:
      put_lines(stdout, {version_line()});
      break;
    case Action::usage_error:
      put_lines(stderr, usage_error_lines(parsed.error));
      status = 2;
      break;
    case Action::run: {
      // Each table ends its own run: an error or a refusal ends that table
      // only, and the next one is tried. The floating-point flags are not
      // reported here; each table starts with none.
      set_end_by_exception(true);
      const Options& o = parsed.options;
      for (const std::string& table : o.tables) {
        fp_clear();
        const std::string folder = output_folder(table, o.output, o.tables.size());
        status = std::max(status, analyse_one(r, o, table, folder));
      }
      set_end_by_exception(false);
      fp_clear();
      break;
    }
  }
  // Started from Explorer, the window would close with the results unread.
  if (wait_at_end(console_process_count())) {
    const std::string_view line = press_enter_line();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar()) {
    }
  }
  return status;
}

}  // namespace velmaro
