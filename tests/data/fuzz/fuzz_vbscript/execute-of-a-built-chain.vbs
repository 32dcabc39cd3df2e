Execute "x = 1" & Replace(Space(400000), " ", "+1")
