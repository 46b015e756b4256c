/*
 * Turns byte strings into a text2pcap hex dump, has text2pcap make a capture of it and tshark
 * print the wanted fields, then cuts that output into rows. TsharkFields is the one-way case and
 * only wraps its messages for TsharkDialogueFields, which does the work. Both programs run to
 * their end through Run, so each step finds the previous step's file complete, and the temporary
 * folder with dump and capture goes when the function returns.
 */
#include "tests/support/Tshark.h"

#include <cstdio>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {
TProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  return StartProcess(program, args, o);
}
}  // namespace

bool TsharkAvailable() {
  // Both programs are really run, and text2pcap only if tshark succeeded; an exit code of 0 is the
  // proof.
  return Run("tshark", {"--version"}).ExitCode == 0 && Run("text2pcap", {"--version"}).ExitCode == 0;
}

std::vector<std::vector<std::string>> TsharkFields(const std::vector<std::string>& messages, int srcPort,
                                                   int dstPort, const std::vector<std::string>& fields,
                                                   std::string* error, const std::vector<std::string>& extraArgs) {
  std::vector<TsharkMessage> all;
  for (const std::string& m : messages) all.push_back({false, m});
  return TsharkDialogueFields(all, srcPort, dstPort, fields, error, extraArgs);
}

std::vector<std::vector<std::string>> TsharkDialogueFields(const std::vector<TsharkMessage>& messages, int clientPort,
                                                           int serverPort, const std::vector<std::string>& fields,
                                                           std::string* error, const std::vector<std::string>& extraArgs) {
  TempDir dir;
  std::string dump;
  char line[16];
  for (const TsharkMessage& message : messages) {
    const std::string& m = message.Bytes;
    // The offset starts at 0 for each message, and text2pcap begins a new packet at offset 0. A
    // message of 20 bytes gives a line at 000000 with 16 bytes and one at 000010 with 4. An empty
    // message writes no line and so gets no frame.
    for (size_t i = 0; i < m.size(); i += 16) {
      // text2pcap's direction mark: "I" keeps the ports as given (client to server), "O" swaps them.
      std::snprintf(line, sizeof line, "%s %06zx", message.FromServer ? "O" : "I", i);
      dump += line;
      for (size_t k = i; k < m.size() && k < i + 16; ++k) {
        // Without the cast a byte such as 0xff could be a negative char and print as ffffffff.
        std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(m[k]));
        dump += line;
      }
      dump += "\n";
    }
  }
  WriteWholeFile(dir / "dump.txt", dump);
  const TProcessResult t2p = Run("text2pcap", {"-q", "-D", "-T", std::to_string(clientPort) + "," + std::to_string(serverPort),
                                               dir / "dump.txt", dir / "cap.pcap"});
  if (t2p.ExitCode != 0) {
    if (error) *error = "text2pcap: " + t2p.Error + t2p.Output;
    return {};
  }
  std::vector<std::string> args = {"-r", dir / "cap.pcap", "-T", "fields", "-E", "separator=/t", "-E",
                                   "occurrence=a", "-E", "aggregator=,"};
  for (const auto& e : extraArgs) args.push_back(e);
  // The frame number comes first so that a row starts with a digit even when the caller's first
  // field is empty.
  std::vector<std::string> all = {"frame.number"};
  all.insert(all.end(), fields.begin(), fields.end());
  for (const auto& f : all) {
    args.push_back("-e");
    args.push_back(f);
  }
  const TProcessResult ts = Run("tshark", args);
  if (ts.ExitCode != 0) {
    if (error) *error = "tshark: " + ts.Error + ts.Output;
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < ts.Output.size()) {
    size_t end = ts.Output.find('\n', at);
    if (end == std::string::npos) end = ts.Output.size();
    const std::string l = ts.Output.substr(at, end - at);
    at = end + 1;
    // tshark's own notes ("Running as user ...") are no rows: a row starts with a frame number
    // and has one tab per field.
    size_t tabs = 0;
    for (char ch : l) tabs += ch == '\t';
    // N fields plus the frame number are parted by N tabs. For two fields, "3\t\t/x" has two tabs
    // and passes.
    if (tabs != fields.size() || l.empty() || l[0] < '0' || l[0] > '9') continue;
    std::vector<std::string> row;
    size_t s = 0;
    for (;;) {
      const size_t tab = l.find('\t', s);
      // An empty piece between two tabs is kept as "", so values stay at the index of their field:
      // "3\t\t/x" gives "3", "", "/x".
      row.push_back(l.substr(s, tab == std::string::npos ? std::string::npos : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    // Drops the frame number, which the caller did not ask for.
    row.erase(row.begin());
    rows.push_back(row);
  }
  if (rows.empty() && error) *error = "tshark printed no rows: " + ts.Output;
  return rows;
}

}  // namespace testsupport
