-- Run by scripts/ardour-trial.sh inside ardour7-lua: a stereo and a mono strict-I/O track, each with Ardour's
-- sine generator first, then the plug-in; the transport rolls and each track's post-fader peak meter is read
-- before the plug-in is inserted, with it, and after it is removed.
local fmt = arg[1] or "VST3"
local work = arg[2] or "/tmp"
local ptype = (fmt == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local pname = "Sorrelin"

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")

local dir = work .. "/session-" .. fmt
local s = create_session (dir, "trial", 48000)
assert (s, "no session")

local function make_track (name, channels)
	local tl = s:new_audio_track (channels, channels, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local t = tl:front ()
	t:set_strict_io (true)
	local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
	assert (not gen:isnil (), "no SinGen")
	assert (t:add_processor_by_index (gen, 0, nil, true) == 0, "SinGen not added")
	return t
end

local function peaks (t)
	local m = t:peak_meter ()
	local out = {}
	for c = 0, t:n_outputs ():n_audio () - 1 do
		out[#out + 1] = string.format ("%.1f", m:meter_level (c, ARDOUR.MeterType.MeterPeak))
	end
	return table.concat (out, " ")
end

-- Rolls for a while and reads the meter while still rolling: a stop may reset it.
local function roll_and_read (t, seconds)
	s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (seconds * 1000000)
	local result = peaks (t)
	s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (300000)
	return result
end

for _, track in ipairs ({ { "Stereo", 2 }, { "Mono", 1 } }) do
	local t = make_track (track[1], track[2])
	print (string.format ("%s track (%s): sine only, peak dBFS per output: %s", track[1], fmt, roll_and_read (t, 1)))

	local p = ARDOUR.LuaAPI.new_plugin (s, pname, ptype, "")
	assert (not p:isnil (), "plug-in not found: " .. pname .. " " .. fmt)
	assert (t:add_processor_by_index (p, 1, nil, true) == 0, "plug-in not added")
	local order = {}
	local i = 0
	while not t:nth_processor (i):isnil () do order[#order + 1] = t:nth_processor (i):name (); i = i + 1 end
	print ("  processors: " .. table.concat (order, ", "))
	local pi = p:to_insert ()
	print (string.format ("  inserted: %d in / %d out, plug-in count %d, strict I/O %s",
		pi:natural_input_streams ():n_audio (), pi:natural_output_streams ():n_audio (), pi:get_count (),
		tostring (t:strict_io ())))
	print (string.format ("%s track (%s): with the plug-in, peak dBFS per output: %s",
		track[1], fmt, roll_and_read (t, 2)))

	t:remove_processor (p, nil, true)
	print (string.format ("%s track (%s): plug-in removed, peak dBFS per output: %s", track[1], fmt, roll_and_read (t, 1)))
end

s:save_state ("", false, false, false, false, false)
close_session ()
AudioEngine:stop (false)
