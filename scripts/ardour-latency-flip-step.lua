-- Typed into Ardour's Lua window by scripts/ardour-gui-trial.sh with SORRELIN_TRIAL_PEER=1: each run flips the
-- latency of the track's ardour-latency-flip.lua between 107 samples and 0, as the plug-in's presets move it.
trialStep = (trialStep or 0) + 1
local proc = Session:route_by_name ("Sine"):nth_plugin (1)
local v = (trialStep % 2 == 1) and 107 or 0
print (string.format ("step %d: %s -> %d: %s", trialStep, proc:name (), v, tostring (ARDOUR.LuaAPI.set_processor_param (proc, 0, v))))
