#ifndef ZN_WAN_SRC_WAN_IFFILE_H
#define ZN_WAN_SRC_WAN_IFFILE_H

#include <functional>
#include <string>
#include <vector>

// Small line files in shared folders: never opened through a link, bounded
// in size, rewritten by replacing the whole file.

// The file's lines (without their line ends); false when it cannot be read.
bool wan_file_lines(const std::string& path, std::vector<std::string>* lines);

// Whether some line of the file satisfies match (false for a missing file).
bool wan_file_has_line(const std::string& path, const std::function<bool(const std::string&)>& match);

// Rewrites the file without the lines that match; a missing file has
// nothing to drop. 0 or -1.
int wan_file_drop_lines(const std::string& path, const std::function<bool(const std::string&)>& match);

// Replaces the file's content with text (0640, never through a link). 0 or -1.
int wan_file_write(const std::string& path, const std::string& text);

#endif
