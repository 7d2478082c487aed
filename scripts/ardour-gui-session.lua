-- Run by scripts/ardour-gui-trial.sh inside ardour7-lua: the session the GUI trial opens, one stereo track with
-- Ardour's sine generator first and then the plug-in (arg 2: VST3, LV2, or peer for ardour-latency-flip.lua),
-- saved and closed.
local work = arg[1] or "/tmp"
local format = arg[2] or "VST3"

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")

local s = create_session (work .. "/session", "trial", 48000)
assert (s, "no session")

local tl = s:new_audio_track (2, 2, nil, 1, "Sine", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front ()
local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
assert (not gen:isnil (), "no SinGen")
assert (t:add_processor_by_index (gen, 0, nil, true) == 0, "SinGen not added")
local p
if format == "peer" then
	p = ARDOUR.LuaAPI.new_luaproc (s, "Latency Flip")
else
	p = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
end
assert (not p:isnil (), "the " .. format .. " is not found")
assert (t:add_processor_by_index (p, 1, nil, true) == 0, "the " .. format .. " is not added")

if format ~= "peer" then
	for _, label in ipairs ({ "/Drums/Punchy Kit.json", "Drums/Punchy Kit.json", "/Drums/Punchy Kit", "Punchy Kit" }) do
		local pr = p:to_insert ():plugin (0):preset_by_label (label)
		print (string.format ("preset label %q: %s", label, pr and pr.uri or "none"))
	end
end

s:save_state ("", false, false, false, false, false)
close_session ()
AudioEngine:stop (false)
