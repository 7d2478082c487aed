-- Typed into Ardour's Lua window by scripts/ardour-gui-trial.sh (the window has no dofile): each run loads the
-- next factory preset of the track's VST3 from the GUI thread, as Ardour's own preset menu does.
trialStep = (trialStep or 0) + 1
local labels = trialLabels or { "/Drums/Punchy Kit", "/Creative/Synced Wah Drive", "/Mix Bus/Gentle Glue", "/Creative/Tremolo Fuzz", "/Drums/Crushed Room", "/Vocals/Radio Voice", "/Bass/Round Warmth", "/Creative/Ducked Drive" }
local plugin = Session:route_by_name ("Sine"):nth_plugin (1):to_insert ():plugin (0)
local label = labels[(trialStep - 1) % #labels + 1]
print (string.format ("step %d: %s loaded %s", trialStep, label, tostring (plugin:load_preset (plugin:preset_by_label (label)))))
