#pragma once
// Where report_task_exception writes its line. The runtime sits below the logging system, which
// installs its runtime logger here; until then the lines go to the error stream.
#include <string>

namespace vam {

using TaskFailureLog = void (*)(const std::string& line);
void set_task_failure_log(TaskFailureLog log);

}  // namespace vam
