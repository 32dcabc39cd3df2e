For i = 1 To 3: s = s & i: Next
MsgBox s
s = ""
For i = 10 To 1 Step -3
  s = s & i & ","
Next
MsgBox s
For Each e In Array("a", "b", "c")
  t = t & e
Next
MsgBox t
n = 0
Do While n < 3
  n = n + 1
Loop
MsgBox n
Do Until n = 0
  n = n - 1
Loop
MsgBox n
Do
  n = n + 1
Loop While n < 5
MsgBox n
Do
  n = n + 1
Loop Until True
MsgBox n
While n > 0
  n = n - 2
Wend
MsgBox n
For i = 1 To 10
  If i = 4 Then Exit For
Next
MsgBox i
Do
  k = k + 1
  If k = 7 Then Exit Do
Loop
MsgBox k
MsgBox Grade(2) & Grade(3) & Grade(9)
If n > 0 Then
  MsgBox "positive"
ElseIf n < 0 Then
  MsgBox "negative"
Else
  MsgBox "zero"
End If
For i = 3 To 1
  MsgBox "never"
Next
MsgBox i
Function Grade(g)
  Select Case g
    Case 1, 2
      Grade = "low"
    Case 3
      Grade = "mid"
    Case Else
      Grade = "other"
  End Select
End Function
