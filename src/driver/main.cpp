// The console program. With no arguments it asks for the input table, the
// coverage factor and the confidence level, and writes the reports of both
// analyses of variance; with arguments it analyses the tables they name.
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/fail.h"
#include "platform/process.h"

namespace {
velmaro::Run run_data;
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return velmaro::run_command_line(run_data, velmaro::program_arguments(argc, argv));
  velmaro::run(run_data);
  velmaro::end_run(0);
}
