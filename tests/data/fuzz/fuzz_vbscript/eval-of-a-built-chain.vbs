s = "1" & Replace(Space(400000), " ", "+1") : x = Eval(s)
