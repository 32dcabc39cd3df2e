/*
 * Gives names to the numeric ids of messages about library files, drivers and INI values, so that
 * code asks for a text by constant and not by bare number. Being inline constexpr, they can be
 * included from several source files without clashing definitions.
 */
#pragma once

// String ids of the tool library files and libraries.
namespace kx {

// The text has two %s places, so formatting it takes two string arguments.
inline constexpr unsigned kStrProblemAccessingFile = 141; // "Problem accessing the file\n\n%s\n\n%s"
inline constexpr unsigned kStrError = 288;
inline constexpr unsigned kStrLibraryError = 289;
inline constexpr unsigned kStrNoCutters = 428;
inline constexpr unsigned kStrNoMachines = 429;
inline constexpr unsigned kStrNoPostProcessors = 430;
inline constexpr unsigned kStrPreferredDefaultCutter = 558;
inline constexpr unsigned kStrDriverTooOld = 788;

inline constexpr unsigned kStrDriverCannotBeOpened = 30600;
inline constexpr unsigned kStrDriverNoSection = 30601;
inline constexpr unsigned kStrDriverBadLine = 30602;
inline constexpr unsigned kStrDriverBadNumber = 30603;
inline constexpr unsigned kStrBadFileTitle = 30604;
inline constexpr unsigned kStrFileHasNoName = 30605;
inline constexpr unsigned kStrFileNotWritten = 30606;
inline constexpr unsigned kStrIniValueBreaksLine = 30607;
inline constexpr unsigned kStrIniValueNotFinite = 30608;
inline constexpr unsigned kStrIniKeyReadsBackDifferently = 31905;

} // namespace kx
