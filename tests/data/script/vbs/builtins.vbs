MsgBox IsNumeric("1.5") & IsNumeric("x") & IsNumeric(3) & IsArray(Array()) & IsObject(Nothing) & IsEmpty(notYetUsed)
MsgBox ScriptEngine & " " & ScriptEngineMajorVersion & "." & ScriptEngineMinorVersion & " " & TypeName(ScriptEngineBuildVersion)
x = Rnd
MsgBox x >= 0 And x < 1
MsgBox LBound(Array(1, 2)) & " " & UBound(Array(1, 2))
MsgBox vbYesNo + vbQuestion
' The test's user answers every box with its default button.
MsgBox MsgBox("Continue?", vbYesNo)
MsgBox InputBox("Name?", "Ask", "proposed")
Function Hello(who)
  Hello = "hello " & who
End Function
Set f = GetRef("hello")
MsgBox TypeName(f)
On Error Resume Next
Set o = CreateObject("Any.Component")
MsgBox "create " & Err.Number
Err.Clear
Set o = GetObject("", "Any.Component")
MsgBox "get " & Err.Number
