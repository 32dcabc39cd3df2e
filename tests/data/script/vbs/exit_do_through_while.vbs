' Exit Do leaves the innermost Do loop, passing through the While and For
' loops inside it; the loops are bounded so that a wrong exit still ends.
n = 0
Do While n < 3
  n = n + 1
  While n < 10
    Exit Do
  Wend
  MsgBox "after the While"
Loop
MsgBox n
s = ""
Do While Len(s) < 10
  For i = 1 To 3
    s = s & i
    If i = 2 Then Exit Do
  Next
  s = s & "x"
Loop
MsgBox s
' Only the innermost Do ends, not one further out.
c = 0
For j = 1 To 2
  Do
    Do While c < 50
      While c < 50
        c = c + 1
        Exit Do
      Wend
      c = c + 100
    Loop
    c = c + 10
    Exit Do
  Loop
Next
MsgBox c
