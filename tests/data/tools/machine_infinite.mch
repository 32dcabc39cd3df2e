[Korvantix Machine]
Version = 5.0
Name = Overflowing mill
WorkingAreaXSize = 400.000000
MaximumFeedrate = -1E+400
