' Rnd and Randomize: Rnd with a negative argument gives the same number for
' the same argument; called right before Randomize with a number, the
' sequence after it repeats; Rnd(0) gives the last number again.
a = Rnd(-1)
b = Rnd(-1)
MsgBox (a = b) & " " & (a >= 0 And a < 1) & " " & (Rnd(-2) <> a)
y = Rnd(-1)
Randomize 42
y1 = Rnd
y2 = Rnd
z = Rnd(-1)
Randomize 42
z1 = Rnd
z2 = Rnd
MsgBox (y1 = z1) & " " & (y2 = z2) & " " & (y1 <> y2) & " " & (Rnd(0) = z2)
Randomize
n = Int(Rnd * 6) + 1
MsgBox n >= 1 And n <= 6
MsgBox ScriptEngine & " " & TypeName(ScriptEngineMajorVersion) & " " & (ScriptEngineBuildVersion > 0)
