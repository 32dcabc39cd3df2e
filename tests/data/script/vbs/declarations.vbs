Option Explicit
Dim a(2), b(), c(), m(1, 2), i
Const Pi = 3.14
a(0) = "x": a(2) = "z"
MsgBox UBound(a) & " " & a(0) & IsEmpty(a(1)) & a(2)
ReDim b(1)
b(0) = 10: b(1) = 11
ReDim Preserve b(3)
MsgBox UBound(b) & " " & b(0) & " " & b(1) & " " & IsEmpty(b(3))
ReDim b(1)
MsgBox IsEmpty(b(0))
m(1, 2) = "corner"
MsgBox UBound(m, 1) & " " & UBound(m, 2) & " " & m(1, 2)
' Preserve may change the last dimension only.
ReDim c(1, 1)
c(1, 0) = "kept"
ReDim Preserve c(1, 3)
MsgBox c(1, 0) & " " & UBound(c, 2)
' Erase empties a fixed array and frees a dynamic one.
Erase a
MsgBox IsEmpty(a(0)) & " " & UBound(a)
Erase b
On Error Resume Next
i = UBound(b)
MsgBox "erased " & Err.Number
Err.Clear
ReDim Preserve c(3, 3)
MsgBox "preserve first " & Err.Number
Err.Clear
ReDim a(5)
MsgBox "fixed " & Err.Number
Err.Clear
i = m(2, 0)
MsgBox "outside " & Err.Number
On Error GoTo 0
MsgBox Pi
undeclared = 1
