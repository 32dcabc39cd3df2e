' By reference: variables and array elements; by value: expressions,
' parenthesised arguments and object properties.
Sub Swap(a, b)
    Dim t
    t = a: a = b: b = t
End Sub
Sub Inc(n)
    n = n + 1
End Sub
Dim arr(2), m(1, 1), v
arr(0) = "x": arr(1) = "y"
Swap arr(0), arr(1)
MsgBox arr(0) & arr(1)
m(1, 0) = 1: m(0, 1) = 2
Swap m(1, 0), m(0, 1)
MsgBox m(1, 0) & m(0, 1)
Swap (arr(0)), arr(1)
MsgBox arr(0) & arr(1)
Call Inc(arr(2))
MsgBox arr(2)
v = 1
Inc v
MsgBox v
Class Box
    Public X
End Class
Set b = New Box
b.X = 1
Inc b.X
MsgBox b.X
' The array dimensioned anew meanwhile: the element is gone, nothing is written.
Dim g()
ReDim g(3)
Shrink g(3)
MsgBox UBound(g) & "[" & g(1) & "]"
Sub Shrink(e)
    ReDim g(1)
    e = 9
End Sub
On Error Resume Next
Inc arr(5)
MsgBox "out of range " & Err.Number
