' Precedence: ^, negation, * /, \, Mod, + -, &, comparisons, Not, And,
' Or, Xor, Eqv, Imp; ^ groups from the left.
MsgBox 2 ^ 3 ^ 2
MsgBox -2 ^ 2
MsgBox 7 \ 2 & " " & 7 Mod 3 & " " & -7 Mod 3
MsgBox 1 + 2 * 3 & " " & (1 + 2) * 3
MsgBox 10 / 4
MsgBox 5 \ 2 * 2
MsgBox 2 + 3 & 4
MsgBox "1" + 2
MsgBox "a" + "b"
MsgBox 1 < 2 And 2 < 3
MsgBox Not True Or True
MsgBox (True Xor True) & " " & (True Eqv False) & " " & (False Imp False)
MsgBox (6 And 3) & " " & (6 Or 3) & " " & (6 Xor 3) & " " & (Not 0)
MsgBox "B" < "a"
MsgBox "abc" = "ABC"
MsgBox 5 Mod 3 * 2
MsgBox 2 ^ -1
