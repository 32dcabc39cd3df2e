' Arrays are values: a copy is the copier's own, whoever writes first.
Sub Change(ByVal v)
    v(0) = "changed in callee"
    MsgBox "callee " & v(0)
End Sub

Sub Element(x)
    b = a
    x = "through element"
End Sub

a = Array(1, 2, 3)
b = a
a(0) = "a0"
MsgBox a(0) & " " & b(0)
Change a
MsgBox "caller " & a(0)
Element a(1)
MsgBox a(1) & " " & b(1)
c = Array(a, a)
a(2) = "a2"
MsgBox c(0)(2) & " " & c(1)(2) & " " & a(2)
Dim f(1)
f(0) = "fixed"
g = f
ReDim g(3)
g(0) = "grown"
MsgBox f(0) & " " & UBound(f) & " " & g(0) & " " & UBound(g)
h = f
Erase f
MsgBox "[" & f(0) & "] " & h(0)
ReDim p(1)
p(0) = "kept"
q = p
ReDim Preserve p(2)
p(1) = "new"
MsgBox p(0) & " " & q(0) & " " & q(1) & " " & UBound(q)
n = Array()
For i = 1 To 10000
    n = Array(n)
Next
depth = 0
Do While UBound(n) = 0
    n = n(0)
    depth = depth + 1
Loop
MsgBox "nested " & depth
