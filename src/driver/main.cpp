// The console program: asks for the input table, the coverage factor and
// the confidence level, and writes the reports of both analyses of variance.
#include "driver/run.h"
#include "platform/fail.h"

namespace {
velmaro::Run run_data;
}  // namespace

int main() {
  velmaro::run(run_data);
  velmaro::end_run(0);
}
