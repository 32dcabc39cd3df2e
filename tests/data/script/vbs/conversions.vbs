' Half to even in CInt, CLng, Round; numbers read in the C locale.
MsgBox CInt(2.5) & " " & CInt(3.5) & " " & CInt(-2.5) & " " & CLng(1.5) & " " & Round(2.5) & " " & Round(0.125, 2)
MsgBox CDbl("1.5") + 1
MsgBox Int(-1.5) & " " & Fix(-1.5) & " " & Int(1.5)
MsgBox Abs(-3) & " " & Sgn(-3) & " " & Sqr(16)
MsgBox Hex(255) & " " & Hex(-1) & " " & Oct(8) & " " & Hex(70000)
MsgBox CBool("true") & " " & CBool(0) & " " & CLng("&H10")
On Error Resume Next
x = CInt(32768)
MsgBox Err.Number & " " & Err.Description
Err.Clear
x = 1 / 0
MsgBox Err.Number & " " & Err.Description
Err.Clear
x = CInt("a")
MsgBox Err.Number
On Error GoTo 0
x = CInt("a")
