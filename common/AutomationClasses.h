/*
 * Holds the method tables of the automation classes as macros, together with the constexpr types
 * that receive them as data. A table is handed two macros, one for methods and one for reserved
 * ids; the INFO pair turns its entries into AutomationMethod values, whose type tokens resolve
 * through AutomationTypeTokens. An AutomationClass then ties such an array to its names and GUIDs,
 * and the lookup functions lead from a CLSID to a class and from a method name to a dispatch id.
 * Since both sides expand the same tables, a changed id, argument or result reaches a caller only
 * when that caller is built again.
 */
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/Automation.h"

// The kernel's six automation classes and their method tables, written once
// and expanded on both sides of the automation boundary: by the kernel into
// its dispatch tables, by callers into their calls.
//
// KX_AUTOMATION_CLASSES(C) expands C(class, ProgID, CLSID, IID, METHODS) once
// per class. METHODS(M, R) expands, in dispatch-id order,
//   M(id, name, result, argument types...)   for a method, and
//   R(id)                                    for a reserved id,
// so the n-th entry has dispatch id n; a reserved entry keeps its place so
// that the numbers after it do not move. Type tokens (AutomationTypeTokens):
// NONE (no result), BOOL (VARIANT_BOOL, true = -1), I2, I4, UI4, I8, R8,
// BSTR, DISPATCH, VARIANT, and the by-reference forms I2_REF, I4_REF, I8_REF,
// R8_REF, BSTR_REF, VARIANT_REF, whose targets the callee may change.

#define KX_AUTOMATION_CLASSES(C)                                                                                \
    C(CDefaultSet, "KxKernel.DefaultSet", "{4AD55A42-900D-11D2-A48F-B95BECA9066C}",                             \
      "{4AD55A41-900D-11D2-A48F-B95BECA9066C}", KX_METHODS_CDefaultSet)                                        \
    C(CLibraryCutter, "KxKernel.LibraryCutter", "{8D839A59-37FF-11D2-A426-E923628E046C}",                       \
      "{8D839A58-37FF-11D2-A426-E923628E046C}", KX_METHODS_CLibraryCutter)                                     \
    C(CLibraryMillingMachine, "KxKernel.LibraryMillingMachine", "{4E5F0B44-6F0A-11D2-A462-E5B82F74026C}",       \
      "{4E5F0B43-6F0A-11D2-A462-E5B82F74026C}", KX_METHODS_CLibraryMillingMachine)                             \
    C(CLibraryPostProcessor, "KxKernel.LibraryPostProcessor", "{118B987C-9330-11D2-A494-C4C32371076C}",         \
      "{118B987B-9330-11D2-A494-C4C32371076C}", KX_METHODS_CLibraryPostProcessor)                              \
    C(CPreferenceSet, "KxKernel.PreferenceSet", "{0F9A8106-8A9F-11D2-A488-95D6C6211A6C}",                       \
      "{0F9A8105-8A9F-11D2-A488-95D6C6211A6C}", KX_METHODS_CPreferenceSet)                                     \
    C(CProject, "KxKernel.Project", "{FDD6A651-2136-11D2-A40F-8B68A95E066C}",                                   \
      "{FDD6A650-2136-11D2-A40F-8B68A95E066C}", KX_METHODS_CProject)

// Ids 4 and 5 are held free so that EditProjectInDialog keeps 6 and the two methods after it 7 and
// 8. EditPartInDialog and EditOperationInDialog also occur in CProject, there with ids 151 and 152
// and with I4 arguments, so an id or a signature means something only together with its class.
#define KX_METHODS_CDefaultSet(M, R)            \
    M(1, EditPartInDialog, BOOL)                \
    M(2, EditOperationInDialog, BOOL)           \
    M(3, EditViewInDialog, BOOL, R8, R8, R8)    \
    R(4)                                        \
    R(5)                                        \
    M(6, EditProjectInDialog, BOOL, BOOL)       \
    M(7, EditOperation2DInDialog, BOOL, BOOL)   \
    M(8, EditOperationBitmapInDialog, BOOL, BOOL)

// Apart from ids 1, 2 and 4, each method takes one BSTR and returns a single value. The result
// types are mixed and have to be read entry by entry: ids 5, 10, 11, 16 and 17 give I4, ids 14 and
// 15 give BOOL, and the others of that group give R8. A new method goes to the end as 19; put in
// between, it would shift the entries behind it and fail the numbering check.
#define KX_METHODS_CLibraryCutter(M, R)              \
    M(1, EditInDialog, BOOL, DISPATCH)               \
    M(2, GetNextCutterName, BSTR, BOOL)              \
    M(3, getCutterDiameter, R8, BSTR)                \
    M(4, GetDefaultCutterName, BSTR)                 \
    M(5, getCutterType, I4, BSTR)                    \
    M(6, getCutterTipDiameter, R8, BSTR)             \
    M(7, getCutterCuttingLength, R8, BSTR)           \
    M(8, getCutterFreeLength, R8, BSTR)              \
    M(9, getCutterAngle, R8, BSTR)                   \
    M(10, getCutterNumberInMachine, I4, BSTR)        \
    M(11, getCutterSpindleSpeedMaximum, I4, BSTR)    \
    M(12, getCutterShaftDiameter, R8, BSTR)          \
    M(13, getCutterFluteLength, R8, BSTR)            \
    M(14, getCutterMultipleDiameter, BOOL, BSTR)     \
    M(15, getCutterUseAutoSpeed, BOOL, BSTR)         \
    M(16, getCutterAutoFeedrate, I4, BSTR)           \
    M(17, getCutterAutoSpindlespeed, I4, BSTR)       \
    M(18, getCutterSlopeAngle, R8, BSTR)

// Feedrates are R8 and spindle speeds I4 here, whereas getCutterAutoFeedrate in the cutter table
// returns I4, so a call copied from one table to the other needs its result type checked. The
// limits come in pairs, minimum before maximum: ids 2 and 3, then 4 and 5.
#define KX_METHODS_CLibraryMillingMachine(M, R)   \
    M(1, EditInDialog, BOOL, DISPATCH)            \
    M(2, getMachineMinFeedrate, R8, BSTR)         \
    M(3, getMachineMaxFeedrate, R8, BSTR)         \
    M(4, getMachineMinSpindlespeed, I4, BSTR)     \
    M(5, getMachineMaxSpindlespeed, I4, BSTR)

// A table with a single entry still goes through the same two macros. R is unused here, yet must
// stay a parameter, because KX_AUTOMATION_CLASSES hands each table to code that calls it with
// both.
#define KX_METHODS_CLibraryPostProcessor(M, R) \
    M(1, EditInDialog, BOOL, DISPATCH)

// The prefix of a name does not tell how its values travel: getWizardBlockSize has no result and
// hands back its five values through references, one I2 and four R8, while the other get methods
// return theirs. EditInDialog stands last, with id 12 and a BOOL argument; in the three library
// classes the same name has id 1 and takes a DISPATCH. Code that treats the classes alike must
// therefore look the id up per class.
#define KX_METHODS_CPreferenceSet(M, R)                                      \
    M(1, BackgroundColor, I4)                                                \
    M(2, getShowWizard, BOOL)                                                \
    M(3, setShowWizard, NONE, BOOL)                                          \
    M(4, isNcOutputNone, BOOL)                                               \
    M(5, getUnitFactor, R8)                                                  \
    M(6, GetLanguage, BSTR)                                                  \
    M(7, getWizardBlockSize, NONE, I2_REF, R8_REF, R8_REF, R8_REF, R8_REF)   \
    M(8, SetVersionCheck, NONE, BSTR)                                        \
    M(9, enableVersionCheck, NONE, BOOL)                                     \
    M(10, getFormatString, BSTR)                                             \
    M(11, getUnitString, BSTR)                                               \
    M(12, EditInDialog, BOOL, BOOL)

// Ids 49 to 53, 122, 124 and 143 are reserved, and the last id in use is 154. Ids 88, 89 and 90
// have the same argument and result types as 22, 23 and 14, so a mix-up of those ids passes any
// check of types. The value accessors 91 to 96 share their first three arguments, I2, I2 and I4,
// and return I4; SetProjectValueString takes its text by reference, unlike the two numeric setters
// beside it. SetProjectValues and GetProjectValues use I4 where those use I2.
#define KX_METHODS_CProject(M, R)                                                        \
    M(1, Load, BOOL, BSTR)                                                               \
    M(2, Save, BOOL, BSTR)                                                               \
    M(3, SaveGeometry, BOOL, BOOL)                                                       \
    M(4, IsGeometryPresent, BOOL)                                                        \
    M(5, CalculateZGrids, BOOL, I4)                                                      \
    M(6, CalculateToolpaths, BOOL, I4)                                                   \
    M(7, WriteNCProgram, BOOL, I4)                                                       \
    M(8, SendNCProgramToOutput, BOOL, BSTR)                                              \
    M(9, PlaceInTreeControl, BOOL, I8, I8)                                               \
    M(10, UpdateTreeItemStates, BOOL, I4)                                                \
    M(11, ActivateTreeItem, BOOL, I4)                                                    \
    M(12, EditTreeItemInDialog, BOOL, I4)                                                \
    M(13, ShowContextMenuForTree, BOOL, I4)                                              \
    M(14, DrawActivePartView, BOOL, I4, I8, BOOL)                                        \
    M(15, SetViewpointRotation, BOOL, I4, R8, R8, R8, I4)                                \
    M(16, SetViewpointZooming, BOOL, I4, R8, I4)                                         \
    M(17, SetViewpointPanning, BOOL, I4, R8, R8, I4)                                     \
    M(18, EditViewpointInDialog, BOOL, I4)                                               \
    M(19, EditViewSubjectsInDialog, BOOL, I4)                                            \
    M(20, ShowContextMenuForView, BOOL, I8)                                              \
    M(21, SetViewpoint, BOOL, I4, I4)                                                    \
    M(22, OpenGLCreateRenderContext, BOOL, I8, I8_REF)                                   \
    M(23, OpenGLDrawActivePartView, BOOL, I8, I8, I4, BOOL)                              \
    M(24, OpenGLDestroyRenderContext, BOOL, I8)                                          \
    M(25, SetViewpointZoomWindow, BOOL, I4, I4, I4, I4, I4)                              \
    M(26, SetViewpointMouseRotation, BOOL, I4, I4, I4, I4, I4)                           \
    M(27, SetWindowLayoutOfActivePart, BOOL, I4)                                         \
    M(28, GetWindowLayoutOfActivePart, BOOL, I4_REF)                                     \
    M(29, New, BOOL)                                                                     \
    M(30, Close, BOOL)                                                                   \
    M(31, IsModified, BOOL)                                                              \
    M(32, IsGeometryInformationVisible, BOOL)                                            \
    M(33, LoadGeometry, BOOL, BOOL, BSTR)                                                \
    M(34, Validate, BOOL)                                                                \
    M(35, EditProject, BOOL)                                                             \
    M(36, EditPart, BOOL)                                                                \
    M(37, EditOperation, BOOL)                                                           \
    M(38, GetViewpointRotation, BOOL, I4, R8_REF, R8_REF, R8_REF)                        \
    M(39, OpenGLOnBeginPrinting, BOOL, I8, I8)                                           \
    M(40, OpenGLOnPrint, BOOL, I8)                                                       \
    M(41, OpenGLOnEndPrinting, BOOL)                                                     \
    M(42, CopyImageToClipboard, BOOL, I8, I8)                                            \
    M(43, AddTreeItem, BOOL)                                                             \
    M(44, RemoveTreeItem, BOOL)                                                          \
    M(45, OnBeginPrintingData, BOOL, I8, I8)                                             \
    M(46, OnPrintData, BOOL, I8)                                                         \
    M(47, OnEndPrintingData, BOOL)                                                       \
    M(48, GetTreeItemInfo, BOOL, I8, I8, I8, I8, I8, I8, I8, I8)                         \
    R(49)                                                                                \
    R(50)                                                                                \
    R(51)                                                                                \
    R(52)                                                                                \
    R(53)                                                                                \
    M(54, PartSetBottomlevel, R8, R8, R8)                                                \
    M(55, PartSetSegment, BOOL, I4, R8, R8, R8, R8, R8, R8)                              \
    M(56, PartGetSegment, I4, R8_REF, R8_REF, R8_REF, R8_REF, R8_REF, R8_REF)            \
    M(57, operationSetCutter, NONE, BSTR)                                                \
    M(58, GetCutterDiameter, R8)                                                         \
    M(59, OperationSetPrecision, NONE, R8, R8)                                           \
    M(60, UpdateGeometryInfoDlg, NONE)                                                   \
    M(61, resetGeomInfoDlg, NONE)                                                        \
    M(62, ActivePartCalculationReset, NONE)                                              \
    M(63, setOperationToolpathsNotToBeDrawn, NONE, I4)                                   \
    M(64, PartGetSubsegment, NONE, R8_REF, R8_REF, R8_REF, R8_REF, R8_REF, R8_REF)       \
    M(65, PartSetCentreRotAxis, NONE, BOOL)                                              \
    M(66, PartSetOperationType, NONE, BOOL)                                              \
    M(67, HasRotationAxis, BOOL)                                                         \
    M(68, UsesRotationAxis, BOOL)                                                        \
    M(69, PartGetCentreRotAxis, BOOL)                                                    \
    M(70, PartGetMaxDistanceToAxis, R8)                                                  \
    M(71, OperationGetRoundedAngle, R8, R8)                                              \
    M(72, OperationSetToolpathAngle, NONE, R8)                                           \
    M(73, PartSetAmbientLevel, NONE, I4, R8)                                             \
    M(74, PartGetAmbientLevel, R8)                                                       \
    M(75, OperationSetAmbientSize, NONE, I4, R8, R8)                                     \
    M(76, OperationGetAmbientSize, NONE, I4_REF, R8_REF, R8_REF)                         \
    M(77, OperationGetAmbientLevel, R8)                                                  \
    M(78, CalculateMillingTime, BOOL, I4)                                                \
    M(79, setLocationExecutable, NONE, BSTR)                                             \
    M(80, getBallTipCorrection, R8)                                                      \
    M(81, GetCutterMultipleDiameter, BOOL, R8_REF, R8_REF)                               \
    M(82, getRegistryVersion, BSTR)                                                      \
    M(83, getVersionNumber, BSTR)                                                        \
    M(84, SetStandardNCOutputFile, NONE, BSTR)                                           \
    M(85, DisableStandardNCOutputFile, NONE)                                             \
    M(86, CalculateAllToolpaths, BOOL, I4)                                               \
    M(87, Add2DOperation, BOOL)                                                          \
    M(88, OpenGLCreateRenderContextHDC, BOOL, I8, I8_REF)                                \
    M(89, OpenGLDrawActivePartViewHDC, BOOL, I8, I8, I4, BOOL)                           \
    M(90, DrawActivePartViewHDC, BOOL, I4, I8, BOOL)                                     \
    M(91, GetProjectValueInt, I4, I2, I2, I4, I4_REF)                                    \
    M(92, GetProjectValueDouble, I4, I2, I2, I4, R8_REF)                                 \
    M(93, GetProjectValueString, I4, I2, I2, I4, BSTR_REF)                               \
    M(94, SetProjectValueInt, I4, I2, I2, I4, I4)                                        \
    M(95, SetProjectValueDouble, I4, I2, I2, I4, R8)                                     \
    M(96, SetProjectValueString, I4, I2, I2, I4, BSTR_REF)                               \
    M(97, CalculateSimulation, BOOL, I4)                                                 \
    M(98, MakeAllTreeOperationsVisible, BOOL, I4, BOOL)                                  \
    M(99, calculateScreenCoordinates, NONE, I4, I4, I4, R8_REF, R8_REF, R8_REF)          \
    M(100, GeometryInformationOnStartup, BOOL)                                           \
    M(101, runWizard, I2, BOOL)                                                          \
    M(102, setTreeItemLabel, BOOL, BSTR_REF)                                             \
    M(103, ShowHideGeometryInformation, BOOL)                                            \
    M(104, PartSetGraphicaly, NONE)                                                      \
    M(105, PartSetSubsegment, BOOL, I4, R8, R8, R8, R8, R8, R8)                          \
    M(106, setActivePart, NONE, I2)                                                      \
    M(107, SwitchKernelLanguage, BOOL, BSTR)                                             \
    M(108, ImportExportRegistry, BOOL)                                                   \
    M(109, IsCalculating, BOOL)                                                          \
    M(110, SetViewpointZoomingCentre, BOOL, I4, R8, R8, R8, I4)                          \
    M(111, runScript, I2)                                                                \
    M(112, GetNCProgramCount, I4)                                                        \
    M(113, GetNCProgram, BSTR, I4)                                                       \
    M(114, ShowContextMenuForNCProgram, UI4, I4, I8, I4)                                 \
    M(115, RemoveNCProgram, BOOL, I4)                                                    \
    M(116, DeleteNCProgram, BOOL, I4)                                                    \
    M(117, AddNCProgram, BOOL, BSTR)                                                     \
    M(118, SendToolpathToNCOutput, BOOL, I4)                                             \
    M(119, GetNCProgramDate, I8, I4)                                                     \
    M(120, AddBitmapOperation, BOOL)                                                     \
    M(121, EditBitmapSettings, BOOL)                                                     \
    R(122)                                                                               \
    M(123, EditBitmapSettingsFromTree, BOOL, I4)                                         \
    R(124)                                                                               \
    M(125, IsBitmapFileLoaded, BOOL)                                                     \
    M(126, SaveGrid, BOOL, I4)                                                           \
    M(127, CopyTreeItem, BOOL)                                                           \
    M(128, MoveTreeItem, BOOL, I4)                                                       \
    M(129, DoSimulationAnimationAction, BOOL, I4)                                        \
    M(130, GetSimulationAnimationState, I4)                                              \
    M(131, GetSimulationAnimationSpeed, R8)                                              \
    M(132, SetSimulationAnimationSpeed, BOOL, R8)                                        \
    M(133, SortNCProgramList, BOOL, I4, I4)                                              \
    M(134, RunScriptWizard, NONE, BSTR)                                                  \
    M(135, IsScriptWizardVisible, BOOL)                                                  \
    M(136, ScriptWizardCopy, NONE)                                                       \
    M(137, ScriptWizardPaste, NONE)                                                      \
    M(138, ScriptWizardCut, NONE)                                                        \
    M(139, RunScriptFile, I2, BSTR, BSTR)                                                \
    M(140, SetSaveToolpaths, NONE, BOOL)                                                 \
    M(141, GetSaveToolpaths, BOOL)                                                       \
    M(142, ShowHelp, NONE, I8, UI4)                                                      \
    R(143)                                                                               \
    M(144, Shutdown, NONE)                                                               \
    M(145, SetProjectValues, I4, I4, I4, I4, VARIANT_REF)                                \
    M(146, GetProjectValues, VARIANT, I4, I4, I4, I4_REF)                                \
    M(147, AddPart, I4)                                                                  \
    M(148, AddOperation, I4, I4, I4)                                                     \
    M(149, RemovePart, BOOL, I4)                                                         \
    M(150, RemoveOperation, BOOL, I4, I4)                                                \
    M(151, EditPartInDialog, BOOL, I4)                                                   \
    M(152, EditOperationInDialog, BOOL, I4, I4)                                          \
    M(153, RemoveGeometry, NONE)                                                         \
    M(154, CalculateMachiningTime, BOOL, I4, I4_REF, R8_REF, R8_REF, R8_REF, BOOL)

namespace kx {

// The argument and result types of automation methods.
enum class AutoType : unsigned char {
    // The numeric values matter: AutoTypeName uses them as an index into its list of names, so a
    // type inserted here needs its name at the same position there. A type added at the end
    // without a name comes out as "?". None must stay first, with value 0, because the unused
    // argument slots of an AutomationMethod are zero-initialised and are meant to read as None.
    None, Bool, I2, I4, UI4, I8, R8, Bstr, Dispatch, Variant,
    I2Ref, I4Ref, I8Ref, R8Ref, BstrRef, VariantRef,
};

// The type tokens of the method tables. Code that expands a table derives
// from this struct, so that the tokens resolve to these members before any
// type of the same name.
struct AutomationTypeTokens {
    // Stands in the result position of the tables, never among the arguments; a method without
    // arguments simply lists none.
    static constexpr AutoType NONE = AutoType::None;
    // A VARIANT_BOOL has 16 bits, unlike the 32-bit BOOL of the Windows headers, so the two must
    // not be swapped in a call. Test a result against zero, not against 1.
    static constexpr AutoType BOOL = AutoType::Bool;
    // Signed 16 bits: a value above 32767 does not fit.
    static constexpr AutoType I2 = AutoType::I2;
    // Signed 32 bits, also on 64-bit Windows, so a pointer or handle does not fit in general.
    static constexpr AutoType I4 = AutoType::I4;
    // Unsigned 32 bits; used twice, for the result of ShowContextMenuForNCProgram and the second
    // argument of ShowHelp.
    static constexpr AutoType UI4 = AutoType::UI4;
    // Signed 64 bits, whatever the bitness of the process.
    static constexpr AutoType I8 = AutoType::I8;
    // A double of 8 bytes.
    static constexpr AutoType R8 = AutoType::R8;
    // A COM string with its length stored in front of the text, so a plain wide string pointer is
    // no substitute. By COM convention the caller frees one that it receives as a result.
    static constexpr AutoType BSTR = AutoType::Bstr;
    // An IDispatch pointer; the tables use it for the argument of EditInDialog in the three
    // library classes.
    static constexpr AutoType DISPATCH = AutoType::Dispatch;
    // Used by value in one place, the result of GetProjectValues; by COM convention the receiver
    // clears it.
    static constexpr AutoType VARIANT = AutoType::Variant;
    // The first argument of getWizardBlockSize is its one use; the other four there are R8_REF.
    static constexpr AutoType I2_REF = AutoType::I2Ref;
    // The target must be a full 32-bit integer: a 16-bit variable behind it would be overwritten
    // past its end.
    static constexpr AutoType I4_REF = AutoType::I4Ref;
    // Used by OpenGLCreateRenderContext and its HDC counterpart, whose second argument is a 64-bit
    // target.
    static constexpr AutoType I8_REF = AutoType::I8Ref;
    // The target must be a double; a float has half the size.
    static constexpr AutoType R8_REF = AutoType::R8Ref;
    // Appears in a setter too, SetProjectValueString, so the token alone does not show which way
    // the text travels.
    static constexpr AutoType BSTR_REF = AutoType::BstrRef;
    // The last argument of SetProjectValues is its one use.
    static constexpr AutoType VARIANT_REF = AutoType::VariantRef;
};

// The token of a type ("BOOL", "R8_REF", ...).
std::string_view AutoTypeName(AutoType type);

// Room for the longest signature, GetTreeItemInfo with 8 arguments. A method with a ninth would
// not compile, since its list no longer fits the array of AutomationMethod; raising this number
// makes every entry larger.
inline constexpr std::size_t kMaxAutomationArguments = 8;

// One entry of a method table; a reserved entry has no name.
struct AutomationMethod {
    // Numbering starts at 1, so the default 0 belongs to no table entry.
    int dispid = 0;
    // Comes from the macro's stringised method name, a literal that lives as long as the program,
    // so copying the pointer is enough. The spelling is kept as in the table, mixed case included.
    const char* name = nullptr;
    AutoType result = AutoType::None;
    // Filled from the front; slots past argumentCount hold None and say nothing about the
    // signature.
    std::array<AutoType, kMaxAutomationArguments> arguments{};
    // Taken from the length of the macro's argument list, so it cannot drift from the slots
    // filled: EditViewInDialog with R8, R8, R8 gives 3, EditPartInDialog gives 0.
    std::size_t argumentCount = 0;

    // Ask this before using the name, which is null for a reserved entry; FindDispatchId does so
    // for every entry it visits.
    constexpr bool IsReserved() const { return name == nullptr; }
    // Views the array inside this entry and copies nothing, so the span must not outlive it.
    // Entries of the static tables last for the whole program; a span taken from a temporary copy
    // would dangle.
    constexpr std::span<const AutoType> Arguments() const { return {arguments.data(), argumentCount}; }
};

// Expansions of a method table into AutomationMethod entries, for use
// inside a class derived from AutomationTypeTokens:
//   static constexpr AutomationMethod t[] = {METHODS(KX_AUTOMATION_METHOD_INFO, KX_AUTOMATION_RESERVED_INFO)};
#define KX_AUTOMATION_METHOD_INFO(id, name, result, ...)                    \
    ::kx::AutomationMethod{id, #name, result, {__VA_ARGS__},               \
                           std::initializer_list<::kx::AutoType>{__VA_ARGS__}.size()},
// Ends with a comma, as the method form does, because the tables put no separators between
// entries; a trailing comma is allowed in the array's braces. The id is kept so that the numbering
// check covers reserved places too.
#define KX_AUTOMATION_RESERVED_INFO(id) ::kx::AutomationMethod{id, nullptr, ::kx::AutoType::None, {}, 0},

// Describes one class of KX_AUTOMATION_CLASSES at run time. It owns nothing: names are string
// literals and methods views a static table, so copies are cheap and stay valid.
struct AutomationClass {
    // The stringised first argument of the class list, such as "CProject"; it also names the
    // class's table, so it differs from the ProgID.
    const char* className;
    // The registered name by which COM finds the CLSID, such as "KxKernel.Project".
    const char* progId;
    // Built from its text by MakeGuid while compiling. FindAutomationClass returns the first class
    // with a matching value, so it must be unique in the list.
    CLSID clsid;
    // Differs from the CLSID of the same class in the first group alone, where it is one lower
    // (FDD6A650 against FDD6A651 for CProject), so the two are easily confused when an entry is
    // edited.
    IID iid;
    std::span<const AutomationMethod> methods; // methods[n - 1] has dispid n
};

// The six classes, in the order of KX_AUTOMATION_CLASSES.
std::span<const AutomationClass> AutomationClasses();
// The class of a CLSID, or null.
const AutomationClass* FindAutomationClass(const CLSID& clsid);
// The dispatch id of a method by name (compared without regard to case, as
// late binding does), or DISPID_UNKNOWN; reserved entries have no name.
DISPID FindDispatchId(const AutomationClass& cls, std::string_view name);

} // namespace kx
