// A child orvane-cli on Windows: CreateProcessW with a command line quoted so that the
// child's CommandLineToArgvW gives every argument back exactly, standard input a pipe whose
// writing end this process alone holds (see child_process.h), standard output and
// standard error through anonymous pipes, and a process group of its
// own, so that the console's Ctrl-C reaches only this program, which passes it on.
#include "cli/child_process.h"

#include <atomic>
#include <climits>
#include <mutex>

#include "cli/cli_options.h"
#include "storage/win32/win32_error.h"
#include "storage/win32/win32_text.h"
#include "storage/win32/windows_api.h"

namespace orvane::cli {

namespace {

// An owned handle, closed once, by its owner's end.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE* out() {
    Close();
    return &handle_;
  }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

Status LastError(const std::string& context) {
  const DWORD code = GetLastError();
  return Win32Error(context, code);
}

// One argument as the Microsoft C runtime and CommandLineToArgvW split it back: quoted when
// it is empty or holds a blank, a tab or a quote; inside the quotes a quote is escaped with
// a backslash, and the backslashes before a quote (or before the closing quote) doubled.
// Backslashes anywhere else stand for themselves.
std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The program's own name comes first, quoted whole: the system splits the first word at
// the next quote without escapes, and a path holds no quote.
Status CommandLine(const std::wstring& program, const std::vector<std::string>& args,
                   std::wstring* line) {
  *line = L"\"" + program + L"\"";
  for (const std::string& arg : args) {
    std::wstring wide;
    const Status s = WidePath(arg, &wide);  // refuses a NUL, which would cut the line short
    if (!s.ok()) return Status::Error("Cannot pass the argument to the job: " + s.message());
    *line += L" " + QuotedArgument(wide);
  }
  // CreateProcessW's limit, the terminating NUL included.
  if (line->size() >= 32767) return Status::Error("The job's command line is too long.");
  return Status::Ok();
}

// Whether this process has a console, which a child started with it shares (0 without one).
bool HasConsole() { return GetConsoleCP() != 0; }

// The child's exit code as the POSIX side gives it. A process that Ctrl-Break ended before
// its handler stood ends with STATUS_CONTROL_C_EXIT: interrupted, as 128 + SIGINT is. Any
// other status above 255 is an exception's (the child crashed): a failure.
int ExitCodeOf(DWORD code) {
  if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) return ExitInterrupted;
  return code <= 255 ? static_cast<int>(code) : ExitFailed;
}

// Sends Ctrl-Break to the process group `group` of the console the child runs in. Without
// a console of its own, this process attaches for the moment to the child's (hidden) one;
// attaching is process-wide, so one interrupt is sent at a time. False where no console
// carries it: Wine's consoles, for one, send no event to a single process group.
bool SendBreak(DWORD group, bool through_childs_console) {
  if (!through_childs_console) return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group) != 0;
  static std::mutex attaching;
  std::lock_guard<std::mutex> lock(attaching);
  if (!AttachConsole(group)) return false;
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group) != 0;
  FreeConsole();
  return sent;
}

}  // namespace

struct ChildProcess::Handles {
  OwnedHandle process;
  DWORD process_id = 0;
  bool own_console = false;  // started without a console of this process's: see Start
  std::atomic<int> interrupts{0};
  OwnedHandle output;        // the reading ends of the child's standard output and error
  OwnedHandle error;
  OwnedHandle input;         // the writing end of its standard input: never written, kept
  std::mutex waiting;        // one Wait at a time; the exit code kept for the next
  bool waited = false;
  int exit_code = 0;
};

Status ThisProgram(std::string* path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return LastError("Cannot find the program's own file");
    // A name that filled the buffer may have been cut short: try again with more room.
    if (n < buffer.size()) {
      *path = Utf8(buffer.data(), n);
      return Status::Ok();
    }
    if (buffer.size() >= 32768) return Status::Error("The program's own path is too long.");
    buffer.resize(buffer.size() * 2);
  }
}

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// The handles close after the wait, the input's writing end with them: the child never
// sees its input end while this process lives.
ChildProcess::~ChildProcess() { Wait(); }

Status ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                           std::unique_ptr<ChildProcess>* child) {
  std::wstring wide_program;
  Status s = WidePath(program, &wide_program);
  if (!s.ok()) return s;
  std::wstring line;
  s = CommandLine(wide_program, args, &line);
  if (!s.ok()) return s;

  // Only the child's ends are inheritable, and only they are handed on (the list below).
  // Starts are serialised as well: a system that ignored the list would otherwise give a
  // child the inheritable ends of another child being started at the same moment, and
  // that child's output would never end while this one runs.
  static std::mutex starting;
  std::lock_guard<std::mutex> lock(starting);

  auto handles = std::make_unique<Handles>();
  OwnedHandle input, output_write, error_write;
  if (!CreatePipe(input.out(), handles->input.out(), nullptr, 0)) {
    return LastError("Cannot make a pipe for a job's input");
  }
  if (!CreatePipe(handles->output.out(), output_write.out(), nullptr, 0) ||
      !CreatePipe(handles->error.out(), error_write.out(), nullptr, 0)) {
    return LastError("Cannot make a pipe for a job's output");
  }
  if (!SetHandleInformation(input.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
      !SetHandleInformation(output_write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
      !SetHandleInformation(error_write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return LastError("Cannot hand a pipe on to a job");
  }

  HANDLE inherited[] = {input.get(), output_write.get(), error_write.get()};
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);  // fails, giving the size
  std::vector<char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    return LastError("Cannot prepare the handles of a job");
  }
  const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited, sizeof(inherited), nullptr, nullptr);
  if (!listed) {
    s = LastError("Cannot prepare the handles of a job");
    DeleteProcThreadAttributeList(list);
    return s;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output_write.get();
  startup.StartupInfo.hStdError = error_write.get();
  startup.lpAttributeList = list;
  // The child shares this program's console, in a group of its own, so that the console's
  // Ctrl-C reaches only this program and Interrupt can send Ctrl-Break to the one child.
  // Without a console here (started detached), the child would open a console window of
  // its own: it gets a hidden one instead, which Interrupt attaches to for the moment.
  DWORD flags = CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT;
  handles->own_console = !HasConsole();
  if (handles->own_console) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION started{};
  const BOOL created = CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      flags, nullptr, nullptr, &startup.StartupInfo, &started);
  if (!created) s = LastError("Cannot start the job " + program);
  DeleteProcThreadAttributeList(list);
  if (!created) return s;
  CloseHandle(started.hThread);
  *handles->process.out() = started.hProcess;
  handles->process_id = started.dwProcessId;
  // The child's ends close here, with `input`, `output_write` and `error_write`: the child
  // holds its own copies, so a pipe ends when the child closes its end or ends.
  child->reset(new ChildProcess(std::move(handles)));
  return Status::Ok();
}

long ChildProcess::Read(ChildStream stream, char* buffer, size_t size) {
  const HANDLE pipe =
      stream == ChildStream::Output ? handles_->output.get() : handles_->error.get();
  const DWORD wanted = static_cast<DWORD>(size < LONG_MAX ? size : LONG_MAX);
  DWORD got = 0;
  if (ReadFile(pipe, buffer, wanted, &got, nullptr)) return static_cast<long>(got);
  // Every writing end closed: the child has ended or closed the stream.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void ChildProcess::Interrupt() {
  // The child's handler (system_services_win32.cpp) counts Ctrl-Break as it counts Ctrl-C.
  // Where no console carries it (GenerateConsoleCtrlEvent or AttachConsole fails), the
  // first interrupt leaves the child to run: ending it then would leave a backup's partial
  // image behind and cut off a card it may be writing. The second ends it, as quitting
  // without waiting for its card would; its exit code reports the job as failed.
  ++handles_->interrupts;
  if (!SendBreak(handles_->process_id, handles_->own_console) && handles_->interrupts > 1) {
    Kill();
  }
}

void ChildProcess::Kill() {
  // As the POSIX side reports a child ended by SIGKILL.
  TerminateProcess(handles_->process.get(), 128 + 9);
}

int ChildProcess::Wait() {
  std::lock_guard<std::mutex> lock(handles_->waiting);
  if (handles_->waited) return handles_->exit_code;
  DWORD code = 0;
  if (WaitForSingleObject(handles_->process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(handles_->process.get(), &code)) {
    return ExitFailed;  // not marked waited: the destructor tries once more
  }
  handles_->waited = true;
  handles_->exit_code = ExitCodeOf(code);
  return handles_->exit_code;
}

}  // namespace orvane::cli
