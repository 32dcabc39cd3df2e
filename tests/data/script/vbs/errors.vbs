' An error a procedure does not handle goes to its caller's handler.
Outer
On Error Resume Next
Err.Raise 1000, "mine", "custom"
MsgBox Err.Number & " " & Err.Source & " " & Err.Description
Err.Clear
MsgBox Err.Number & "[" & Err.Description & "]"
Err.Raise 5
MsgBox Err.Description
Err.Clear: Err.Raise 0: MsgBox "raising no error raised " & Err.Number
Err.Clear
x = Missing(1)
MsgBox "next statement ran " & Err.Number
On Error GoTo 0
Err.Raise vbObjectError + 1, "src", "object error"
Sub Inner
  x = 1 / 0
  MsgBox "not reached"
End Sub
Sub Outer
  On Error Resume Next
  Inner
  MsgBox "outer " & Err.Number
End Sub
