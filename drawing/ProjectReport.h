#pragma once

#include <ctime>
#include <string>

// The printed project report: the settings of the project, its parts and
// their operations as label and value lines at fixed tabs, drawn through a
// PrintLayout that breaks the pages and draws header and footer.
namespace kx {

class KxProject;
class PrintLayout;
class PrintSurface;
class Preferences;

// The date in the header of a printout, as "Monday, June 01, 2026".
std::string ReportDate(std::time_t when);

// Margins, line spacing, tab stops, header (with date), footer and the three
// fonts of the report.
void SetUpReportLayout(PrintLayout& layout, const std::string& date);

// Prints the whole report: the header of the first page, every row, the
// footer of the last page. The surface is the layout's.
void PrintProjectReport(PrintLayout& layout, PrintSurface& surface, const KxProject& project,
                        const Preferences& prefs);

} // namespace kx
