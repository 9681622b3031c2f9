#include "driver/command_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "classical/anova.h"
#include "cli/console_summary.h"
#include "cli/help.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/table_messages.h"
#include "cli/wait.h"
#include "driver/read_run.h"
#include "driver/table_memory.h"
#include "intervals/bootstrap.h"
#include "intervals/classical_ci.h"
#include "intervals/general_ci.h"
#include "intervals/table_bootstrap.h"
#include "platform/bits.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fail.h"
#include "platform/files.h"
#include "platform/fmath.h"
#include "platform/folders.h"
#include "platform/fpenv.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/worker.h"
#include "staging/workfiles.h"
#include "summary/csv_style.h"
#include "summary/summary.h"
#include "summary/table_notes.h"
#include "text/lines.h"

namespace velmaro {

namespace {

void put_lines(std::FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
  }
  std::fflush(to);
}

// The lines as one text, each with its line end, as put_lines writes them.
std::string lines_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// A table's message on standard error.
void put_message(const RunEnd& end) {
  std::fwrite(end.message.data(), 1, end.message.size(), stderr);
  std::fflush(stderr);
}

// A summary file, through the I/O layer (by `out`), into the output folder.
void write_file(TextOut& out, std::string_view name, const std::string& content) {
  open_out(out, name);
  put(out, content.data(), content.size());
  close_out(out);
}

// Draws the progress of a long bootstrap on standard error, when that is a
// terminal and a variable's work has taken a second already: a line a
// variable, redrawn in place.
class Progress {
 public:
  explicit Progress(std::string_view table) : table_(table) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { end_line(); }

  void operator()(int variable, std::string_view name, int done, int total) {
    if (!terminal_) return;
    if (variable != variable_) {
      end_line();
      variable_ = variable;
      start_ = std::chrono::steady_clock::now();
    }
    if (!drawn_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    drawn_ = true;
    const std::string line = progress_line(table_, name, done, total);
    std::fputc('\r', stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

 private:
  void end_line() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

  std::string_view table_;
  int variable_ = -1;
  std::chrono::steady_clock::time_point start_;
  bool terminal_ = stderr_is_terminal();
  bool drawn_ = false;
};

// With the summary files, the outliers that only summary.json lists wait
// in a file of their own in the results folder's own folder until that file
// is written (a full table rich in outliers has hundreds of thousands): the
// folder, and the file in it.
constexpr std::string_view spill_folder = ".outliers";
constexpr std::string_view spill_name = ".outliers/short.txt";

// The next n bytes of `in`, handed to `to` as they come.
void copy_bytes(TextIn& in, std::size_t n, const TextSink& to) {
  while (n > 0) {
    if (in.cur == in.end && refill(in, 1) == 0) fail_at_end(in);
    const std::size_t k = std::min(n, static_cast<std::size_t>(in.end - in.cur));
    to(std::string_view(in.cur, k));
    in.cur += k;
    n -= k;
  }
}

// One table: its analysis into a new folder beside `folder`, the summary
// files, then that folder put in the place of `folder` and the console
// summary. A table that is refused or fails leaves `folder` as it was, and
// its own folder is removed. Returns how the table ended: its status, and the
// lines that standard error is to show for it (the refusal, or the error and
// that the table was not analysed), not written yet.
RunEnd analyse_one(Run& r, const Options& o, const std::string& table,
                   const std::string& folder) {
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

  r.cf = o.cf;
  r.cl = o.cl;
  r.keep_stems_apart = true;
  r.phase2.details = true;
  r.phase2.robust_logs = o.report;
  // The bootstrap of the variables of the work files runs once the main run
  // is done, on the run's pool, from the values of the big tables (a
  // design that the work files did not give as written goes to it at
  // once); its intervals join the records at the end. (The design loop's
  // variables are resampled one at a time, in its hook.)
  Progress progress(table);
  std::unique_ptr<TableBootstrap> boot;
  // It is made when it is first given a variable: nothing of it beside the
  // main run, unless a design goes to it at once.
  auto boot_now = [&]() -> TableBootstrap& {
    if (!boot)
      boot = std::make_unique<TableBootstrap>(
          o.bootstrap, o.seed, o.cf, static_cast<double>(o.cl), r.pool,
          [&](int variable, int done, int total) {
            const VariableResult& v = summary.results[static_cast<std::size_t>(variable)];
            progress(variable, without_trailing_blanks(v.field, field_length), done, total);
          });
    return *boot;
  };
  std::vector<int> booted;  // the variables given to boot
  std::vector<int> later;   // of them those given once the main run is done
  // Each record as the outputs need it; the bytes of each variable's short
  // outliers in the spill file, where one is written. The variable loop's
  // records are made so beside the analyses, their short outliers' lines
  // too (kept: true); the design loop's records are made so here.
  bool spilling = false;
  std::vector<std::size_t> spilled;
  std::vector<std::string> site_json;  // the table's site names as summary.json writes them
  auto keep = [&](VariableResult& v, bool kept) {
    RobustDetail& x = v.detail;
    if (!kept) keep_for_summary(v, o.report);
    if (!spilling) return;
    std::string made;
    if (!kept) short_outlier_lines(x, site_json, made);
    const std::string& lines = kept ? x.later_lines : made;
    put(r.summary_out, lines.data(), lines.size());
    spilled.push_back(lines.size());
    x.outliers_left_out += x.later_outliers.size();
    // A slot's record keeps its room for the next variable analysed in it
    // (on whichever worker); the summary's record keeps none.
    if (kept) {
      x.later_outliers.clear();
      x.later_lines.clear();
    } else {
      std::vector<ShortOutlier>().swap(x.later_outliers);
    }
  };
  // Beside the analyses, on the workers: the design and the record alone,
  // and the site names' texts, which stay as they are.
  r.phase2.analysed = [&o, &site_json](const Design& d, VariableResult& v) {
    v.too_small = squares_underflow(d);
    keep_for_summary(v, o.report);
    if (o.report) short_outlier_lines(v.detail, site_json, v.detail.later_lines);
  };
  r.phase2.hook = [&](const Design& d, VariableResult& v) {
    v.files = own_files(r.stems[summary.results.size()]);
    v.design.sites_in_table = v.sites;
    v.design.sites_used = v.sites;
    v.design.values_used = 4L * v.sites;
    v.design.df_t = v.sites - 1;
    v.design.df_s = v.sites;
    v.design.df_a = 2.0 * v.sites;
    v.intervals = classical_intervals(v.classical, v.sites, static_cast<double>(v.cf),
                                      static_cast<double>(v.cl));
    keep(v, true);
    summary.results.push_back(v);
    if (o.bootstrap > 0) {
      const int index = static_cast<int>(summary.results.size()) - 1;
      booted.push_back(index);
      if (design_of_column(d, r.a2, r.a2ln, index + 1)) later.push_back(index);
      else boot_now().add(index, d);
    }
  };
  r.design_hook = [&](const DesignInput& in, VariableResult& v) {
    v.files = own_files(r.stems[summary.results.size()]);
    if (in.arrays != nullptr) v.too_small = squares_underflow(*in.arrays);
    if (in.arrays != nullptr && in.design->kind == DesignKind::balanced) {
      v.intervals = classical_intervals(v.classical, v.sites, static_cast<double>(v.cf), static_cast<double>(v.cl));
    } else {
      GeneralFigures f = in.classical;
      if (in.arrays != nullptr) {
        // Extended: the figures of the single-precision analysis, with its counts.
        f.mean = static_cast<double>(v.classical.ybar);
        f.ms_t = static_cast<double>(v.classical.msl);
        f.ms_s = static_cast<double>(v.classical.msb);
        f.ms_a = static_cast<double>(v.classical.mse);
        f.df_t = v.design.df_t;
        f.df_s = v.design.df_s;
        f.df_a = v.design.df_a;
        f.k1 = v.design.k1;
        f.k2 = v.design.k2;
        f.k3 = v.design.k3;
        f.va = static_cast<double>(v.classical.var[analytical]);
        f.vs = static_cast<double>(v.classical.var[sampling]);
        f.vg = static_cast<double>(v.classical.var[geochemical]);
        f.vm = static_cast<double>(v.classical.var[measurement]);
        f.vs_star = (f.ms_s - f.ms_a) / f.k1;
        f.vg_star = (f.ms_t - f.ms_s) / f.k3;
      }
      v.intervals = general_intervals(f, static_cast<double>(v.cf), static_cast<double>(v.cl));
    }
    if (o.bootstrap > 0) {
      // The sites resampled, each with its design.
      const int variable = static_cast<int>(summary.results.size());
      const std::string_view name = without_trailing_blanks(v.field, field_length);
      const BootstrapProgress shown = [&](int done, int total) { progress(variable, name, done, total); };
      v.bootstrap = in.arrays != nullptr
                        ? bootstrap_robust(*in.arrays, o.bootstrap, o.seed, v.cf, static_cast<double>(v.cl),
                                           r.pool, shown)
                        : bootstrap_general(*in.values, in.analytical_sd, o.bootstrap, o.seed, v.cf,
                                            static_cast<double>(v.cl), r.pool, shown);
    }
    summary.results.push_back(v);
    keep(summary.results.back(), false);
  };

  // A folder named with -o may be reached through a link; a results folder
  // that the program names itself never is.
  const bool named = !o.output.empty() && o.tables.size() == 1;
  std::string partial;
  RunEnd ended;
  // The table as its reader reads it: refused, or shown on the console and
  // (with --check) no more.
  std::string& bytes = r.table_bytes;
  TableRead& read = r.table_read;
  bool read_refused = false;
  // The end of the table's run, whichever way it ends: its files closed, its
  // own folder removed if it is still there, and the lines on the console.
  // Reached after the try block below, or, in a build without exceptions,
  // from the end of the run itself (then it ends the process: one table a
  // run there).
  auto finish = [&](const RunEnd& end) -> RunEnd {
    const int status = end.status;
    RunEnd said{status, {}};
    close_all();
    r.files = {};
    if (!partial.empty()) remove_folder(partial);
    r.phase2.hook = nullptr;
    r.phase2.analysed = nullptr;
    r.design_hook = nullptr;
    r.keep_stems_apart = false;
    r.phase2.details = false;
    r.phase2.robust_logs = false;

    if (read_refused) said.message = lines_text(table_refusal_lines(table, read));
    else if (status == 3) said.message = lines_text(refusal_lines(table, r.header.refusal));
    else if (status != 0) said.message = end.message + lines_text({not_analysed_line(table)});
    else if (o.check) {
    } else if (!o.quiet) {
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
      t.site_names = summary.sites.data();
      t.site_count = static_cast<int>(summary.sites.size());
      std::vector<std::string> lines = console_summary(t);
      for (const std::string& note : summary.table_notes) lines.push_back("note: " + note);
      lines.emplace_back();
      put_lines(stdout, lines);
    }
    return said;
  };
  set_run_end_hook(
      [](const RunEnd& end, void* f) {
        const RunEnd said = (*static_cast<decltype(finish)*>(f))(end);
        put_message(said);
        return said.status;
      },
      &finish);
  try {
    open_silent_console(r.console);
    // A missing table: nothing is made.
    open_in_path(r.input, table);
    mark_input_table(r.files, r.input);
    const FileId table_id = r.input.id;
    summary.table_bytes = size_of(r.input);
    read_all(r.input, bytes);
    read_table(bytes, o.choices, read, &r.pool);
    bytes.clear();
    bytes.shrink_to_fit();
    read_refused = read.fault != TableFault::none;
    if (read_refused) end_run(3);

    if (!o.quiet) {
      put_lines(stdout, {table_line(table, read)});
      put_lines(stdout, design_lines(read));
      std::vector<std::string> sd_names;
      for (const auto& given : o.analytical_sds) sd_names.push_back(given.first);
      put_lines(stdout, analytical_sd_notes(read, sd_names));
    }
    if (o.check) {
      if (!o.quiet) put_lines(stdout, check_lines(read, 3));
      end_run(0);
    }
    const std::string final = named ? reached_folder(folder) : folder;
    // The results folder must be missing, empty or an earlier one of the
    // program's; anything else ends the table's run, and stays as it is.
    check_folder_for_results(final, table_id);
    make_folders_above(final);
    partial = make_partial_folder(final);
    set_output_folder(r.files, partial);
    write_file(r.summary_out, results_marker, results_marker_text());
    if (o.report) {
      const std::string folder_of_spill = partial + "/" + std::string(spill_folder);
      if (!make_folder(folder_of_spill)) fail(IoError::make_folder_failed, folder_of_spill);
      open_out(r.summary_out, spill_name);
      spilling = true;
      site_json = site_texts(read.sites);
    }
    r.analytical_sd.clear();
    for (const std::string& name : read.names) r.analytical_sd.push_back(analytical_sd_of(o, name));
    // A table whose every design is the whole 2 x 2 goes through the work
    // files, which need no list of the sites each variable uses: 4 bytes a
    // site and variable, given back before the big tables are filled, with
    // the rest of the reading's small blocks.
    if (read.every_design_whole())
      for (VariableDesign& d : read.designs) std::vector<std::uint32_t>().swap(d.used);
    summary.results.reserve(read.names.size());
    release_free_heap();
    analyse_read_table(r, read);
    if (spilling) {
      close_out(r.summary_out);
      spilling = false;
    }
    release_work_space(r.phase2);
    if (!booted.empty()) {
      bootstrap_after_run(r, boot_now(), later, r.header.nsample);
      boot->finish();
      for (const int i : booted) summary.results[static_cast<std::size_t>(i)].bootstrap = boot->intervals(i);
      boot.reset();
    }
    // The two big tables are filled again for the next table: their memory
    // goes back to the system while the summary files are built.
    release_pages(&r.a2, sizeof r.a2);
    release_pages(&r.a2ln, sizeof r.a2ln);
    summary.names = read.names;
    summary.sites = read.sites;
    if (read.encoding == Encoding::windows1252) summary.table_notes.push_back(converted_note());
    const std::string order = order_note(summary.results);
    if (!order.empty()) summary.table_notes.push_back(order);
    if (o.report) {
      // In the table's separator and decimal mark, unless chosen; with a
      // comma between the fields the mark is a point.
      const char sep = o.summary_separator != 0 ? o.summary_separator : read.separator;
      write_file(r.summary_out, "summary.csv",
                 csv_in_style(summary_csv(summary), sep, sep == ',' ? '.' : read.decimal));
      open_in(r.input, spill_name);
      std::size_t next = 0;  // the variables' lines come in their order
      summary.outliers_elsewhere = [&](std::size_t i, const TextSink& to) {
        for (; next < i; ++next) copy_bytes(r.input, spilled[next], [](std::string_view) {});
        copy_bytes(r.input, spilled[next++], to);
      };
      open_out(r.summary_out, "summary.json");
      summary_json(summary, [&r](std::string_view piece) { put(r.summary_out, piece.data(), piece.size()); });
      close_out(r.summary_out);
      close_in(r.input);
      remove_folder(partial + "/" + std::string(spill_folder));
      write_file(r.summary_out, "report.html", report_html(summary));
    }
    // Every file is closed before its folder is renamed.
    close_all();
    set_output_folder(r.files, {});
    place_folder(partial, final, table_id);
    partial.clear();
  } catch (const RunEnded& e) {
    ended = e;
  } catch (const std::bad_alloc&) {
    // Like an I/O error: this table is not analysed, the next one is tried.
    ended = {1, lines_text({out_of_memory_line(table, o.bootstrap > 0)})};
  }
  set_run_end_hook(nullptr, nullptr);
  return finish(ended);
}

}  // namespace

int run_command_line(Run& r, const std::vector<std::string>& args) {
  binary_standard_streams();
  r.files = {};
  const FilesInUse files(r.files);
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
      const Options& o = parsed.options;
      // One worker a processor the run may use, unless --threads says
      // otherwise; with one, every task of the run is done in place.
      const int workers =
          o.threads > 0 ? o.threads : static_cast<int>(std::min<unsigned>(usable_cores(), max_threads));
      const int before = r.pool.workers();
      r.pool.set_workers(workers);
      for (const std::string& table : o.tables) {
        fp_clear();
        const std::string folder = output_folder(table, o.output, o.tables.size());
        const RunEnd ended = analyse_one(r, o, table, folder);
        put_message(ended);
        status = std::max(status, ended.status);
      }
      r.pool.set_workers(before);
      fp_clear();
      break;
    }
  }
  // Started from Explorer, the window would close with the results unread.
  wait_for_enter_at_end(console_process_count(), stdin, stdout);
  return status;
}

void wait_for_enter_at_end(unsigned console_process_count, std::FILE* in, std::FILE* out) {
  if (!wait_at_end(console_process_count)) return;
  const std::string_view line = press_enter_line();
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  for (int ch = std::fgetc(in); ch != EOF && ch != '\n'; ch = std::fgetc(in)) {
  }
}

}  // namespace velmaro
